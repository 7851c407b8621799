/*
 * Builds the general settings page from a list of row specs and keeps it in step with the settings
 * objects it is given. A switch writes to its settings object and then asks for a rebuild; changes
 * observed elsewhere ask for the same. rebuild() works out which rows apply now, hands them by
 * title to the keyed rows, and runs the show steps so that controls read their values back from
 * the settings. The page holds little state of its own: the connected screens, whether the last
 * login item change failed, and pointers to two controls that come and go.
 */
#include "FerrickSettings/GeneralSettingsSection.h"

#include "FerrickSettings/AcknowledgementsSettingsSection.h"
#include "FerrickSettings/SettingsLabel.h"

#include "FerrickCore/LoginItemControlling.h"
#include "FerrickCore/MenuBarIconSettings.h"
#include "FerrickCore/LoginItemPolicy.h"
#include "FerrickCore/VersionBannerSettings.h"
#include "FerrickDesign/DSAcknowledgements.h"
#include "FerrickDesign/DSBorderedButton.h"
#include "FerrickDesign/DSKeyedRows.h"
#include "FerrickDesign/DSMenuChip.h"
#include "FerrickDesign/DSReadingOrder.h"
#include "FerrickDesign/DSSegmented.h"
#include "FerrickDesign/DSSettingsGroup.h"
#include "FerrickDesign/DSSettingsRow.h"
#include "FerrickHub/FullScreenVisibilitySettings.h"
#include "FerrickHub/HubOpenSettings.h"
#include "FerrickHub/ScreenSelectionSettings.h"
#include "FerrickUpdate/GentleUpdateReminder.h"

#include <QAction>
#include <QEvent>
#include <QLayout>
#include <QLocale>
#include <QMenu>
#include <QTimeZone>
#include <QVBoxLayout>

#include <cmath>
#include <functional>
#include <exception>

namespace ferrick::settings {

namespace {

design::DSBorderedButton *smallButton(const QString &title, const QString &spoken = {})
{
    auto *button = new design::DSBorderedButton(title);
    if (!spoken.isEmpty())
        button->setAccessibleName(spoken);
    return button;
}

} // namespace

// The delays offered, as pairs of seconds and label. The list is built once, on the first call.
// Both the making of the segments and the choice of the selected one read it, so a value added
// here reaches both.
const std::vector<std::pair<double, QString>> &GeneralSettingsSection::hoverDelays()
{
    static const std::vector<std::pair<double, QString>> delays{
        {0.1, QStringLiteral("0.10s")}, {0.25, QStringLiteral("0.25s")}, {0.3, QStringLiteral("0.30s")},
        {0.5, QStringLiteral("0.50s")}, {1.0, QStringLiteral("1.0s")},
    };
    return delays;
}

// Sets up the parts that last as long as the page, subscribes to outside changes, and fills the
// rows. The closures made here and in rebuild() hold references and raw pointers to the objects
// named in `settings`, so those must outlive the section.
GeneralSettingsSection::GeneralSettingsSection(SettingsView settings, QWidget *parent)
    : QWidget(parent)
    , m_settings(std::move(settings))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    auto *group = new design::DSSettingsGroup;
    column->addWidget(group);
    m_rows = std::make_unique<design::DSKeyedRows>(group);
    // Which licences are open lives in the acknowledgements, made once.
    m_acknowledgements = new AcknowledgementsSettingsSection(design::DSAcknowledgements::fontNotices(m_settings.fontsDirectory));
    column->addWidget(m_acknowledgements);
    if (m_settings.connectedScreens)
        m_connectedScreens = m_settings.connectedScreens();
    if (m_settings.observeScreens)
        m_subscriptions.push_back(m_settings.observeScreens([this] {
            // The screen list is read again here and not in rebuild(), so fillScreenChip() works
            // from the copy taken at the last screen change.
            if (m_settings.connectedScreens)
                m_connectedScreens = m_settings.connectedScreens();
            scheduleRebuild();
        }));
    // Changes made elsewhere (the status menu, another window, the defaults tool).
    if (m_settings.menuBarIconSettings)
        m_subscriptions.push_back(m_settings.menuBarIconSettings->observeVisible([this](const bool &) { scheduleRebuild(); }));
    if (m_settings.versionBanner)
        m_subscriptions.push_back(m_settings.versionBanner->observeEnabled([this](const bool &) { scheduleRebuild(); }));
    if (m_settings.updateReminder)
        m_subscriptions.push_back(m_settings.updateReminder->available().observe([this](const bool &) { scheduleRebuild(); }));
    if (m_settings.screenSelectionSettings)
        m_subscriptions.push_back(
            m_settings.screenSelectionSettings->observeAllScreens([this](const bool &) { scheduleRebuild(); }));
    rebuild();
}

GeneralSettingsSection::~GeneralSettingsSection() = default;

QStringList GeneralSettingsSection::rowTitles() const
{
    return m_rows->keys() << AcknowledgementsSettingsSection::title;
}

QWidget *GeneralSettingsSection::row(const QString &title) const
{
    if (title == AcknowledgementsSettingsSection::title)
        return m_acknowledgements;
    return m_rows->row(title);
}

design::DSSettingsToggleRow *GeneralSettingsSection::toggleRow(const QString &title) const
{
    return qobject_cast<design::DSSettingsToggleRow *>(row(title));
}

// Queues a rebuild instead of running it, because a caller may be inside a signal from a control
// that the rebuild changes or removes. Switching "Open by hovering" off, for example, takes the
// hover delay row away, but only after the switch's own handler has returned.
void GeneralSettingsSection::scheduleRebuild()
{
    // One update for the writes of one turn of the event loop.
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
}

// Adds a switch row: the make step creates it and the show step reads it again on every rebuild.
// `isOn` must report the stored state, not what was clicked: if `write` fails, the next rebuild
// puts the switch back to what `isOn` returns. `caption` and `captionIsError` may be empty, which
// gives no caption and no error state.
void GeneralSettingsSection::addToggle(std::vector<RowSpec> &rows, const QString &title, std::function<bool()> isOn,
                                       std::function<void(bool)> write, std::function<std::optional<QString>()> caption,
                                       std::function<bool()> captionIsError)
{
    const auto captionNow = [caption] { return caption ? caption() : std::nullopt; };
    const auto errorNow = [captionIsError] { return captionIsError && captionIsError(); };
    rows.push_back(
        {title,
         [this, title, isOn, write, captionNow, errorNow]() -> QWidget * {
             auto *toggle = new design::DSSettingsToggleRow(title, captionNow(), isOn(), false, errorNow());
             connect(toggle, &design::DSSettingsToggleRow::toggled, this, [this, write](bool on) {
                 write(on);
                 scheduleRebuild();
             });
             return toggle;
         },
         [isOn, captionNow, errorNow](QWidget *row) {
             // The cast is unchecked. It relies on this title belonging only to a row made by the
             // step above, so a switch must not share its title with another kind of row.
             auto *toggle = static_cast<design::DSSettingsToggleRow *>(row);
             toggle->setOn(isOn());
             toggle->setCaption(captionNow(), errorNow());
         }});
}

// Refills the "Show on" chip from the remembered screen and the cached screen list. It needs both
// m_screenChip and the screen settings to be set, and runs only as the show step of the "Show on"
// row, which is listed only when the settings exist and whose make step creates the chip.
void GeneralSettingsSection::fillScreenChip()
{
    hub::ScreenSelectionSettings &screens = *m_settings.screenSelectionSettings;
    const hub::ScreenPickerPlan plan = hub::ScreenPickerPlan::make(screens.rememberedScreen(), m_connectedScreens);
    m_screenChip->setValueText(plan.chipTitle);
    m_screenChip->setAccessibleName(QStringLiteral("Show on: ") + plan.chipTitle);
    m_screenChip->setToolTip(plan.chipTitle);
    QMenu *menu = m_screenChip->menu();
    // The menu is filled from nothing each time, so no entry from an earlier plan stays behind.
    menu->clear();
    for (const hub::ScreenPickerPlan::Item &item : plan.items) {
        QAction *action = menu->addAction(item.title);
        action->setCheckable(true);
        action->setChecked(item.isChosen);
        connect(action, &QAction::triggered, this, [this, &screens, target = item.target] {
            screens.setRememberedScreen(target);
            // This has to stay queued: fillScreenChip() clears the menu, which would delete the
            // action whose triggered signal is still being delivered.
            scheduleRebuild();
        });
    }
}

// Recomputes the whole row list in page order, then lets the keyed rows make, keep or drop widgets
// by title. No row widget is built while the list is put together; the specs only carry the steps
// to do so. A settings object that is null or a closure that is empty leaves its rows out.
void GeneralSettingsSection::rebuild()
{
    // Cleared first, so a change reported during this rebuild can queue another one.
    m_rebuildPending = false;
    const SettingsView &s = m_settings;
    std::vector<RowSpec> rows;
    // For rows without a show step: once the row is made, later rebuilds leave its contents alone.
    // What a closure captures by value, such as the last exit's text, therefore stays as it was
    // when the row was made.
    const auto fixedRow = [&rows](const QString &title, std::function<QWidget *()> make) {
        rows.push_back({title,
                        [make = std::move(make)]() -> QWidget * {
                            if (QWidget *row = make())
                                return row;
                            // A feature that has no row after all: a hidden stand-in holds the place.
                            auto *none = new QWidget;
                            none->hide();
                            return none;
                        },
                        {}});
    };

    if (s.updateReminder && s.updateReminder->isAvailable()) {
        fixedRow(updateTitle, [this, reminder = s.updateReminder]() -> QWidget * {
            auto *button = smallButton(QStringLiteral("Show update\u2026"));
            connect(button, &QAbstractButton::clicked, this, [reminder] { reminder->openUpdate(); });
            return new design::DSSettingsRow(updateTitle, {}, button);
        });
    }
    if (s.lastExit) {
        const core::LastExit::SettingsRow text =
            s.lastExit->settingsRow(QTimeZone::systemTimeZone(), QLocale(QStringLiteral("en_US_POSIX")));
        fixedRow(text.label, [text]() -> QWidget * {
            auto *value = new SettingsLabel(text.value, design::DSFont::text(11, design::DSWeight::regular),
                                            design::DSInkRole::Secondary, true);
            return new design::DSSettingsRow(text.label, {}, value);
        });
    }
    // Rows other features make keep themselves current: each is made once.
    if (s.panelStyleRow)
        fixedRow(QStringLiteral("Panel style"), [make = s.panelStyleRow] { return make(); });
    if (s.bubbleNotchControls && s.bubbleNotchControls->bubbleInUse)
        fixedRow(BubbleNotchSettingsRows::shapeTitle,
                 [controls = *s.bubbleNotchControls] { return new BubbleNotchSettingsRows(controls); });
    if (s.hubOpenSettings) {
        hub::HubOpenSettings &open = *s.hubOpenSettings;
        addToggle(
            rows, QStringLiteral("Open by hovering"), [&open] { return open.openMode() == hub::HubOpenMode::Hover; },
            [&open](bool on) { open.setOpenMode(on ? hub::HubOpenMode::Hover : hub::HubOpenMode::Click); },
            [] {
                return std::optional<QString>(QStringLiteral("Off opens the notch with a click. On, resting the "
                                                             "pointer on it for the delay below opens it too."));
            });
        // The delay row comes and goes with the switch above: the switch's write schedules a
        // rebuild, which tests the mode again here.
        if (open.openMode() == hub::HubOpenMode::Hover) {
            rows.push_back({hoverDelayTitle,
                            [this, &open]() -> QWidget * {
                                std::vector<design::DSSegmentedOption> options;
                                for (const auto &[value, label] : hoverDelays())
                                    options.push_back({value, label});
                                m_hoverDelay = new design::DSSegmented(hoverDelayTitle, options, QVariant());
                                connect(m_hoverDelay, &design::DSSegmented::selectionWritten, this,
                                        [this, &open](const QVariant &value) {
                                            open.setHoverDelay(value.toDouble());
                                            scheduleRebuild();
                                        });
                                return new design::DSSettingsRow(hoverDelayTitle, {}, m_hoverDelay);
                            },
                            [this, &open](QWidget *) {
                                // Compares with a tolerance because the stored delay is a
                                // floating-point number that may not match the literal bit for
                                // bit. A stored 0.3 selects "0.30s"; a stored 0.4 matches nothing,
                                // so the selection stays an invalid QVariant.
                                QVariant selection;
                                for (const auto &[value, label] : hoverDelays()) {
                                    if (std::abs(value - open.hoverDelay()) < 1e-9)
                                        selection = value;
                                }
                                m_hoverDelay->setSelection(selection);
                            }});
        }
    }
    if (s.fullScreenVisibility) {
        hub::FullScreenVisibilitySettings &fullScreen = *s.fullScreenVisibility;
        addToggle(rows, QStringLiteral("Hide in fullscreen apps"), [&fullScreen] { return fullScreen.hidesInFullScreenApps(); },
                  [&fullScreen](bool on) { fullScreen.setHidesInFullScreenApps(on); });
    }
    if (s.screenSelectionSettings) {
        hub::ScreenSelectionSettings &screens = *s.screenSelectionSettings;
        addToggle(
            rows, QStringLiteral("Show on all screens"), [&screens] { return screens.allScreens(); },
            [&screens](bool on) { screens.setAllScreens(on); },
            [] {
                return std::optional<QString>(QStringLiteral("On, every connected screen gets its own notch or bubble. "
                                                             "Only one opens at a time \u2014 wherever you click or "
                                                             "press the shortcut."));
            });
        if (!screens.allScreens()) {
            rows.push_back({QStringLiteral("Show on"),
                            [this]() -> QWidget * {
                                m_screenChip = new design::DSMenuChip(QString());
                                design::DSSettingsRow::Options options;
                                options.caption = QStringLiteral("Choose the screen for the notch or bubble.");
                                return new design::DSSettingsRow(QStringLiteral("Show on"), options, m_screenChip);
                            },
                            [this](QWidget *) { fillScreenChip(); }});
        }
    }
    if (s.calendarRows)
        fixedRow(QStringLiteral("Meeting indicator"), [make = s.calendarRows] { return make(); });
    if (s.keepAwakeRows)
        fixedRow(QStringLiteral("Keep this computer awake"), [make = s.keepAwakeRows] { return make(); });
    if (s.loginItem) {
        core::LoginItemControlling &login = *s.loginItem;
        const bool inApplications = core::LoginItemPolicy::isBundleInApplications(login.bundlePath());
        addToggle(
            rows, QStringLiteral("Launch at login"), [&login] { return core::LoginItemPolicy::switchIsOn(login.state()); },
            [this, &login](bool on) {
                // A failed change is remembered, not passed on. The rebuild that follows reads
                // login.state() again, so the switch returns to the reported state, while the flag
                // goes into the caption's wording and marks it as an error. The flag stays set
                // until a later change succeeds.
                try {
                    login.setEnabled(on);
                    m_loginItemFailed = false;
                } catch (const std::exception &) {
                    m_loginItemFailed = true;
                }
            },
            [this, &login, inApplications] {
                return std::optional<QString>(core::LoginItemPolicy::description(
                    login.state(), QStringLiteral("Ondrel"), m_loginItemFailed, inApplications));
            },
            [this] { return m_loginItemFailed; });
        // Tested on each rebuild, so this extra row can appear after a failed attempt and go again
        // once the policy no longer offers it.
        if (core::LoginItemPolicy::offersOpenLoginItems(login.state(), m_loginItemFailed, inApplications)) {
            fixedRow(QStringLiteral("Login Items in Settings"), [this, &login]() -> QWidget * {
                auto *button = smallButton(QStringLiteral("Open Login Items"), QStringLiteral("Open Login Items in Settings"));
                connect(button, &QAbstractButton::clicked, this, [&login] { login.openLoginItemsSettings(); });
                return new design::DSSettingsRow(QStringLiteral("Login Items in Settings"), {}, button);
            });
        }
    }
    if (s.menuBarIconSettings) {
        core::MenuBarIconSettings &icon = *s.menuBarIconSettings;
        // Without a tray the icon shows nowhere: the row says so and where the
        // status menu is instead, rather than name a menu bar.
        const std::optional<QString> elsewhere = s.statusMenuWithoutTray ? s.statusMenuWithoutTray() : std::nullopt;
        // The two titles are different keys, so a change between tray and no tray replaces the row
        // instead of renaming it.
        if (!elsewhere)
            addToggle(rows, QStringLiteral("Show menu bar icon"), [&icon] { return icon.isVisible(); },
                      [&icon](bool on) { icon.setVisible(on); });
        else
            addToggle(
                rows, QStringLiteral("Show tray icon"), [&icon] { return icon.isVisible(); },
                [&icon](bool on) { icon.setVisible(on); },
                [where = s.statusMenuWithoutTray] {
                    // Asked again whenever the caption is read, since the directions may change
                    // while the title stays. Absent or empty directions give a row without a
                    // caption.
                    const std::optional<QString> directions = where();
                    if (!directions || directions->isEmpty())
                        return std::optional<QString>();
                    return std::optional<QString>(
                        QStringLiteral("This desktop shows no tray icons. For the status menu, %1.").arg(*directions));
                });
    }
    if (s.versionBanner) {
        core::VersionBannerSettings &banner = *s.versionBanner;
        addToggle(
            rows, QStringLiteral("Show the version at launch"), [&banner] { return banner.isEnabled(); },
            [&banner](bool on) { banner.setEnabled(on); },
            [] { return std::optional<QString>(QStringLiteral("The pill under the notch for five seconds after Ondrel starts.")); });
    }
    if (s.onShowWelcome) {
        fixedRow(QStringLiteral("Welcome screen"), [this, welcome = s.onShowWelcome]() -> QWidget * {
            auto *button = smallButton(QStringLiteral("Show the welcome again"));
            connect(button, &QAbstractButton::clicked, this, [welcome] { welcome(); });
            return new design::DSSettingsRow(QStringLiteral("Welcome screen"), {}, button);
        });
    }
    if (s.onQuit) {
        fixedRow(QStringLiteral("Quit"), [this, quit = s.onQuit]() -> QWidget * {
            auto *button = smallButton(QStringLiteral("Quit Ondrel"));
            connect(button, &QAbstractButton::clicked, this, [quit] { quit(); });
            return new design::DSSettingsRow(QStringLiteral("Quit"), {}, button);
        });
    }

    QStringList titles;
    std::vector<design::DSKeyedRows::Part> keyed;
    for (const RowSpec &row : rows) {
        titles << row.title;
        keyed.push_back({row.title, row.make});
    }
    // These two pointers refer to controls inside rows that come and go. Each is cleared before
    // setParts() drops its row, so it is not left pointing at a deleted control. When the row
    // stays, the pointer must be kept, because the row is not made again and its show step still
    // uses it.
    if (!titles.contains(hoverDelayTitle))
        m_hoverDelay = nullptr;
    if (!titles.contains(QStringLiteral("Show on")))
        m_screenChip = nullptr;
    // Order matters from here: the make steps handed over now set m_hoverDelay and m_screenChip,
    // and only then may the show steps use them.
    m_rows->setParts(keyed);
    for (const RowSpec &row : rows) {
        if (row.show)
            row.show(m_rows->row(row.title));
    }
    orderFocusChain();
}

void GeneralSettingsSection::orderFocusChain()
{
    // Tab follows the page as it reads, whatever order its rows were made in:
    // a row that comes later (the hover delay, "Show on") takes its place in
    // the chain, the acknowledgements, made first, come last, and the chain
    // enters the page at its first row (after the sidebar's stop).
    design::DSReadingOrder::chainLayout(this, design::DSReadingOrder::Entry::AtStart);
}

// Watches for layout requests, which Qt posts when a layout needs to be redone. It only observes:
// the event still goes on to QWidget.
bool GeneralSettingsSection::event(QEvent *event)
{
    // A row that changed by itself (a row of another feature's) may have made
    // controls: they take their place in the chain once the turn is done.
    if (event->type() == QEvent::LayoutRequest && !m_orderPending) {
        m_orderPending = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Reset before the chain is set, so a layout request that arrives from then on can
                // queue a new pass.
                m_orderPending = false;
                orderFocusChain();
            },
            Qt::QueuedConnection);
    }
    return QWidget::event(event);
}

} // namespace ferrick::settings
