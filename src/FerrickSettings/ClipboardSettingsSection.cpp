/*
 * Shows the clipboard's settings as keyed rows and writes changes straight to the clipboard's
 * objects. rebuild() composes the key list from what is supplied and from the ignored
 * applications, lets makeRow() build the rows that are new, then fills in the retention choice,
 * switch states and caption. Changes to the ignore list or retention arrive through subscriptions;
 * the two capture switches queue a rebuild themselves. Both routes end in scheduleRebuild(), which
 * joins several changes into one queued update. The ignore menu is filled separately, when its row
 * is made and again when it opens.
 */
#include "FerrickSettings/ClipboardSettingsSection.h"

#include "FerrickSettings/AppIconView.h"
#include "FerrickSettings/IgnorableAppsMenuItems.h"

#include "FerrickClipboard/AppCatalog.h"
#include "FerrickClipboard/ClipboardCaptureService.h"
#include "FerrickClipboard/IgnoreListStore.h"
#include "FerrickClipboard/RetentionSettings.h"
#include "FerrickDesign/DSBorderedButton.h"
#include "FerrickDesign/DSMenuChip.h"
#include "FerrickDesign/DSSegmented.h"
#include "FerrickDesign/DSKeyedRows.h"
#include "FerrickDesign/DSSettingsGroup.h"
#include "FerrickDesign/DSSettingsRow.h"

#include <QAction>
#include <QMenu>
#include <QVBoxLayout>

#include <algorithm>

namespace ferrick::settings {

namespace {

// The spoken name is separate because a short title such as "Remove" does not say what it acts on
// when several such buttons are on the page.
design::DSBorderedButton *smallButton(const QString &title, const QString &spoken)
{
    auto *button = new design::DSBorderedButton(title);
    button->setAccessibleName(spoken);
    return button;
}

} // namespace

const std::vector<std::pair<qint64, QString>> &ClipboardSettingsSection::retentionChoices()
{
    // Built on first use and kept, so the returned reference stays valid and the control's options
    // and rebuild()'s lookup read the same list.
    static const std::vector<std::pair<qint64, QString>> choices{
        {1, QStringLiteral("1 day")}, {7, QStringLiteral("7 days")}, {30, QStringLiteral("30 days")},
        {0, QStringLiteral("Forever")}};
    return choices;
}

ClipboardSettingsSection::ClipboardSettingsSection(Inputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_group = new design::DSSettingsGroup(this);
    layout->addWidget(m_group);
    // Must be set before the first rebuild(), which hands its keys to this object.
    m_rows = std::make_unique<design::DSKeyedRows>(m_group, [this](const QString &key) { return makeRow(key); });
    // Picking, ignoring or removing an application just writes to the store; this subscription is
    // what brings the rows up to date afterwards.
    if (m_inputs.ignoreList)
        m_subscriptions.push_back(m_inputs.ignoreList->observe([this](const QSet<QString> &) { scheduleRebuild(); }));
    if (m_inputs.retention)
        m_subscriptions.push_back(m_inputs.retention->changed().connect([this] { scheduleRebuild(); }));
    rebuild();
}

ClipboardSettingsSection::~ClipboardSettingsSection() = default;

QStringList ClipboardSettingsSection::rowTitles() const
{
    // These are the row keys, so an ignored application appears by its bundle ID and not by the
    // name on its row.
    return m_rows->keys();
}

QWidget *ClipboardSettingsSection::row(const QString &title) const
{
    return m_rows->row(title);
}

void ClipboardSettingsSection::scheduleRebuild()
{
    // Rows are rebuilt after the control that wrote has returned from its signal.
    if (m_rebuildPending)
        return;
    // Further changes before the queued call runs are covered by it, since rebuild() reads the
    // current values and clears the flag.
    m_rebuildPending = true;
    QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
}

void ClipboardSettingsSection::fillIgnoreMenu()
{
    // The chip does not exist until makeRow() has built the "Ignored apps" row.
    if (!m_ignoreChip)
        return;
    QMenu *menu = m_ignoreChip->menu();
    // The menu is filled from scratch, so applications that have quit or been ignored since the
    // last opening do not linger.
    menu->clear();
    const std::vector<clipboard::InstalledApp> running =
        m_inputs.catalog ? m_inputs.catalog->runningRegularApps() : std::vector<clipboard::InstalledApp>{};
    const std::vector<clipboard::InstalledApp> entries =
        IgnorableAppsMenuItems::entries(running, m_inputs.ignoreList->bundleIDs());
    if (entries.empty()) {
        // With nothing to offer, one disabled entry keeps the menu from opening empty.
        menu->addAction(IgnorableAppsMenuItems::allIgnoredText)->setEnabled(false);
        return;
    }
    for (const clipboard::InstalledApp &app : entries) {
        const QPixmap icon = AppIconView::pixmap(m_inputs.catalog->icon(app.bundleID));
        QAction *action = icon.isNull() ? menu->addAction(app.displayName) : menu->addAction(QIcon(icon), app.displayName);
        action->setData(app.bundleID);
        // The store and the ID are captured by value, because the entries in this function are
        // gone by the time the action is triggered.
        connect(action, &QAction::triggered, this, [list = m_inputs.ignoreList, id = app.bundleID] { list->add(id); });
    }
}

namespace {

// These titles double as row keys. rebuild() and makeRow() share the constants, because a key that
// matched none of the tests in makeRow() would be taken for a bundle ID.
const QString pauseTitle = QStringLiteral("Pause recording");
const QString ignoredTitle = QStringLiteral("Ignored apps");
const QString frontmostTitle = QStringLiteral("Ignore frontmost app");
const QString historyTitle = QStringLiteral("Clipboard history");

} // namespace

QWidget *ClipboardSettingsSection::makeRow(const QString &key)
{
    // Dereferenced before the key is examined; rebuild() returns before setting any keys when
    // there is no ignore list.
    clipboard::IgnoreListStore &ignoreList = *m_inputs.ignoreList;
    // May be null, but then rebuild() leaves out the pause and phone keys, whose branches use it.
    clipboard::ClipboardCaptureService *capture = m_inputs.captureService;
    if (key == retentionTitle) {
        std::vector<design::DSSegmentedOption> options;
        for (const auto &[days, label] : retentionChoices())
            options.push_back({days, label});
        // Starts with an invalid value, meaning no choice; rebuild() sets the stored one right
        // after the keys.
        m_retention = new design::DSSegmented(retentionTitle, options, QVariant());
        // No rebuild is queued here, as the constructor already listens for retention changes.
        connect(m_retention, &design::DSSegmented::selectionWritten, this,
                [retention = m_inputs.retention](const QVariant &value) { retention->setDays(value.toLongLong()); });
        return new design::DSSettingsRow(retentionTitle, {}, m_retention);
    }
    if (key == pauseTitle) {
        auto *toggle = new design::DSSettingsToggleRow(
            pauseTitle, QStringLiteral("Stop new copies from being added to clipboard history"), capture->isPaused(), false);
        connect(toggle, &design::DSSettingsToggleRow::toggled, this, [this, capture](bool on) {
            capture->setPaused(on);
            // This class has no subscription to the capture service, so the switch has to ask for
            // the update itself.
            scheduleRebuild();
        });
        return toggle;
    }
    if (key == phoneCopiesTitle) {
        auto *phone = new design::DSSettingsToggleRow(
            phoneCopiesTitle, QStringLiteral("Copies from a phone linked with KDE Connect enter history unless switched off"),
            capture->recordsUniversalClipboard(), false);
        connect(phone, &design::DSSettingsToggleRow::toggled, this, [this, capture](bool on) {
            capture->setRecordsUniversalClipboard(on);
            scheduleRebuild();
        });
        return phone;
    }
    if (key == ignoredTitle) {
        m_ignoreChip = new design::DSMenuChip(QStringLiteral("Ignore an app\u2026"));
        m_ignoreChip->setAccessibleName(QStringLiteral("Ignore an app"));
        // The running applications are read again each time the menu opens.
        connect(m_ignoreChip->menu(), &QMenu::aboutToShow, this, &ClipboardSettingsSection::fillIgnoreMenu);
        // Filled at once too, so the menu has entries before it is first opened.
        fillIgnoreMenu();
        return new design::DSSettingsRow(ignoredTitle, {}, m_ignoreChip);
    }
    if (key == frontmostTitle) {
        auto *button = smallButton(QStringLiteral("Ignore"), frontmostTitle);
        connect(button, &QAbstractButton::clicked, this, [&ignoreList, front = m_inputs.frontmostBundleID] {
            // The application in front is asked for at the click, not when the row is made. A
            // missing callback, no application or an empty ID leaves the list as it was.
            const std::optional<QString> id = front ? front() : std::nullopt;
            if (id && !id->isEmpty())
                ignoreList.add(*id);
        });
        return new design::DSSettingsRow(frontmostTitle, {}, button);
    }
    if (key == historyTitle) {
        auto *button = smallButton(QStringLiteral("Clear history"), QStringLiteral("Clear history"));
        // rebuild() lists this row only when the callback is set, so the copy held here can be
        // called without a check.
        connect(button, &QAbstractButton::clicked, this, [clear = m_inputs.onClearHistory] { clear(); });
        return new design::DSSettingsRow(historyTitle, {}, button);
    }
    // An ignored application, keyed by its bundle ID.
    const QString name = m_inputs.catalog ? m_inputs.catalog->displayName(key) : key;
    auto *remove = smallButton(QStringLiteral("Remove"), QStringLiteral("Remove ") + name + QStringLiteral(" from ignored apps"));
    // The store reports the change and the rebuild is queued, so this button is not taken away
    // while its own click is being handled.
    connect(remove, &QAbstractButton::clicked, this, [&ignoreList, key] { ignoreList.remove(key); });
    design::DSSettingsRow::Options rowOptions;
    rowOptions.caption = key;
    // Without a catalogue the name falls back to the bundle ID and the icon to the dashed symbol.
    rowOptions.leading = new AppIconView(m_inputs.catalog ? m_inputs.catalog->icon(key) : std::nullopt);
    return new design::DSSettingsRow(name, rowOptions, remove);
}

void ClipboardSettingsSection::rebuild()
{
    m_rebuildPending = false;
    // Without these two objects no keys are set, so the page stays empty and makeRow() is not
    // reached.
    if (!m_inputs.ignoreList || !m_inputs.retention)
        return;
    const QSet<QString> &ignored = m_inputs.ignoreList->bundleIDs();
    QStringList ids(ignored.begin(), ignored.end());
    // A set has no dependable order, so the IDs are sorted to keep rows from jumping between
    // updates. The comparison is by character code: "com.B" comes before "com.a".
    std::sort(ids.begin(), ids.end());

    QStringList keys{retentionTitle};
    if (m_inputs.captureService)
        keys << pauseTitle << phoneCopiesTitle;
    // The ignored applications sit between their heading row and the frontmost button. With a
    // capture service, a clear callback and two ignored applications the page has eight rows.
    keys << ignoredTitle << ids << frontmostTitle;
    if (m_inputs.onClearHistory)
        keys << historyTitle;
    m_rows->setKeys(keys);

    // A stored value the page does not offer selects no segment.
    QVariant selection;
    // A stored 7 selects "7 days" and 0 selects "Forever"; a stored 14 matches nothing and leaves
    // the value invalid.
    for (const auto &[days, label] : retentionChoices()) {
        if (days == m_inputs.retention->days())
            selection = days;
    }
    m_retention->setSelection(selection);
    if (clipboard::ClipboardCaptureService *capture = m_inputs.captureService) {
        m_rows->row<design::DSSettingsToggleRow>(pauseTitle)->setOn(capture->isPaused());
        m_rows->row<design::DSSettingsToggleRow>(phoneCopiesTitle)->setOn(capture->recordsUniversalClipboard());
    }
    m_rows->row<design::DSSettingsRow>(ignoredTitle)
        ->setCaption(ignored.isEmpty() ? QStringLiteral("No apps ignored")
                                       : QStringLiteral("Copies from these apps are not recorded."));
}

} // namespace ferrick::settings
