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
#include "FerrickDesign/DSSettingsGroup.h"
#include "FerrickDesign/DSSettingsRow.h"

#include <QAction>
#include <QMenu>
#include <QVBoxLayout>

#include <algorithm>

namespace ferrick::settings {

namespace {

design::DSBorderedButton *smallButton(const QString &title, const QString &spoken)
{
    auto *button = new design::DSBorderedButton(title);
    button->setAccessibleName(spoken);
    return button;
}

} // namespace

const std::vector<std::pair<qint64, QString>> &ClipboardSettingsSection::retentionChoices()
{
    static const std::vector<std::pair<qint64, QString>> choices{
        {1, QStringLiteral("1 day")}, {7, QStringLiteral("7 days")}, {30, QStringLiteral("30 days")},
        {0, QStringLiteral("Forever")}};
    return choices;
}

ClipboardSettingsSection::ClipboardSettingsSection(Inputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    if (m_inputs.ignoreList)
        m_subscriptions.push_back(m_inputs.ignoreList->observe([this](const QSet<QString> &) { scheduleRebuild(); }));
    if (m_inputs.retention)
        m_subscriptions.push_back(m_inputs.retention->changed().connect([this] { scheduleRebuild(); }));
    rebuild();
}

ClipboardSettingsSection::~ClipboardSettingsSection() = default;

QStringList ClipboardSettingsSection::rowTitles() const
{
    QStringList titles;
    for (const auto &[title, row] : m_rows)
        titles.append(title);
    return titles;
}

QWidget *ClipboardSettingsSection::row(const QString &title) const
{
    for (const auto &[rowTitle, row] : m_rows) {
        if (rowTitle == title)
            return row;
    }
    return nullptr;
}

void ClipboardSettingsSection::scheduleRebuild()
{
    // Rows are rebuilt after the control that wrote has returned from its signal.
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
}

void ClipboardSettingsSection::addRow(const QString &title, QWidget *row)
{
    m_rows.emplace_back(title, row);
    m_group->addRow(row);
}

void ClipboardSettingsSection::fillIgnoreMenu()
{
    if (!m_ignoreChip)
        return;
    QMenu *menu = m_ignoreChip->menu();
    menu->clear();
    const std::vector<clipboard::InstalledApp> running =
        m_inputs.catalog ? m_inputs.catalog->runningRegularApps() : std::vector<clipboard::InstalledApp>{};
    const std::vector<clipboard::InstalledApp> entries =
        IgnorableAppsMenuItems::entries(running, m_inputs.ignoreList->bundleIDs());
    if (entries.empty()) {
        menu->addAction(IgnorableAppsMenuItems::allIgnoredText)->setEnabled(false);
        return;
    }
    for (const clipboard::InstalledApp &app : entries) {
        const QPixmap icon = AppIconView::pixmap(m_inputs.catalog->icon(app.bundleID));
        QAction *action = icon.isNull() ? menu->addAction(app.displayName) : menu->addAction(QIcon(icon), app.displayName);
        action->setData(app.bundleID);
        connect(action, &QAction::triggered, this, [list = m_inputs.ignoreList, id = app.bundleID] { list->add(id); });
    }
}

void ClipboardSettingsSection::rebuild()
{
    m_rebuildPending = false;
    m_rows.clear();
    m_retention = nullptr;
    m_ignoreChip = nullptr;
    delete m_group;
    m_group = new design::DSSettingsGroup(this);
    m_layout->addWidget(m_group);
    if (!m_inputs.ignoreList || !m_inputs.retention)
        return;
    clipboard::IgnoreListStore &ignoreList = *m_inputs.ignoreList;
    clipboard::RetentionSettings &retention = *m_inputs.retention;

    // A stored value the page does not offer selects no segment.
    std::vector<design::DSSegmentedOption> options;
    QVariant selection;
    for (const auto &[days, label] : retentionChoices()) {
        options.push_back({days, label});
        if (days == retention.days())
            selection = days;
    }
    m_retention = new design::DSSegmented(retentionTitle, options, selection);
    connect(m_retention, &design::DSSegmented::selectionWritten, this,
            [&retention](const QVariant &value) { retention.setDays(value.toLongLong()); });
    addRow(retentionTitle, new design::DSSettingsRow(retentionTitle, {}, m_retention));

    if (clipboard::ClipboardCaptureService *capture = m_inputs.captureService) {
        const QString title = QStringLiteral("Pause recording");
        auto *toggle = new design::DSSettingsToggleRow(
            title, QStringLiteral("Stop new copies from being added to clipboard history"), capture->isPaused(), false);
        connect(toggle, &design::DSSettingsToggleRow::toggled, this, [this, capture](bool on) {
            capture->setPaused(on);
            scheduleRebuild();
        });
        addRow(title, toggle);

        auto *phone = new design::DSSettingsToggleRow(
            phoneCopiesTitle, QStringLiteral("Copies from a phone linked with KDE Connect enter history unless switched off"),
            capture->recordsUniversalClipboard(), false);
        // The switch shows its own turn; a rebuild would take the keyboard
        // focus from it.
        connect(phone, &design::DSSettingsToggleRow::toggled, this,
                [capture](bool on) { capture->setRecordsUniversalClipboard(on); });
        addRow(phoneCopiesTitle, phone);
    }

    const QSet<QString> &ignored = ignoreList.bundleIDs();
    {
        const QString title = QStringLiteral("Ignored apps");
        m_ignoreChip = new design::DSMenuChip(QStringLiteral("Ignore an app\u2026"));
        m_ignoreChip->setAccessibleName(QStringLiteral("Ignore an app"));
        // The running applications are read again each time the menu opens.
        connect(m_ignoreChip->menu(), &QMenu::aboutToShow, this, &ClipboardSettingsSection::fillIgnoreMenu);
        fillIgnoreMenu();
        design::DSSettingsRow::Options rowOptions;
        rowOptions.caption = ignored.isEmpty() ? QStringLiteral("No apps ignored")
                                               : QStringLiteral("Copies from these apps are not recorded.");
        addRow(title, new design::DSSettingsRow(title, rowOptions, m_ignoreChip));
    }
    QStringList ids(ignored.begin(), ignored.end());
    std::sort(ids.begin(), ids.end());
    for (const QString &id : ids) {
        const QString name = m_inputs.catalog ? m_inputs.catalog->displayName(id) : id;
        auto *remove = smallButton(QStringLiteral("Remove"), QStringLiteral("Remove ") + name + QStringLiteral(" from ignored apps"));
        connect(remove, &QAbstractButton::clicked, this, [&ignoreList, id] { ignoreList.remove(id); });
        design::DSSettingsRow::Options rowOptions;
        rowOptions.caption = id;
        rowOptions.leading = new AppIconView(m_inputs.catalog ? m_inputs.catalog->icon(id) : std::nullopt);
        addRow(id, new design::DSSettingsRow(name, rowOptions, remove));
    }
    {
        const QString title = QStringLiteral("Ignore frontmost app");
        auto *button = smallButton(QStringLiteral("Ignore"), title);
        connect(button, &QAbstractButton::clicked, this, [&ignoreList, front = m_inputs.frontmostBundleID] {
            const std::optional<QString> id = front ? front() : std::nullopt;
            if (id && !id->isEmpty())
                ignoreList.add(*id);
        });
        addRow(title, new design::DSSettingsRow(title, {}, button));
    }
    if (m_inputs.onClearHistory) {
        const QString title = QStringLiteral("Clipboard history");
        auto *button = smallButton(QStringLiteral("Clear history"), QStringLiteral("Clear history"));
        connect(button, &QAbstractButton::clicked, this, [clear = m_inputs.onClearHistory] { clear(); });
        addRow(title, new design::DSSettingsRow(title, {}, button));
    }
}

} // namespace ferrick::settings
