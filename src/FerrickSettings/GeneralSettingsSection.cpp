#include "FerrickSettings/GeneralSettingsSection.h"

#include "FerrickSettings/AcknowledgementsSettingsSection.h"
#include "FerrickSettings/SettingsLabel.h"

#include "FerrickCore/LoginItemControlling.h"
#include "FerrickCore/MenuBarIconSettings.h"
#include "FerrickCore/LoginItemPolicy.h"
#include "FerrickCore/VersionBannerSettings.h"
#include "FerrickDesign/DSAcknowledgements.h"
#include "FerrickDesign/DSBorderedButton.h"
#include "FerrickDesign/DSMenuChip.h"
#include "FerrickDesign/DSSegmented.h"
#include "FerrickDesign/DSSettingsGroup.h"
#include "FerrickDesign/DSSettingsRow.h"
#include "FerrickHub/FullScreenVisibilitySettings.h"
#include "FerrickHub/HubOpenSettings.h"
#include "FerrickHub/ScreenSelectionSettings.h"
#include "FerrickUpdate/GentleUpdateReminder.h"

#include <QAction>
#include <QLocale>
#include <QMenu>
#include <QTimeZone>
#include <QVBoxLayout>

#include <cmath>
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

const std::vector<std::pair<double, QString>> &GeneralSettingsSection::hoverDelays()
{
    static const std::vector<std::pair<double, QString>> delays{
        {0.1, QStringLiteral("0.10s")}, {0.25, QStringLiteral("0.25s")}, {0.3, QStringLiteral("0.30s")},
        {0.5, QStringLiteral("0.50s")}, {1.0, QStringLiteral("1.0s")},
    };
    return delays;
}

GeneralSettingsSection::GeneralSettingsSection(SettingsView settings, QWidget *parent)
    : QWidget(parent)
    , m_settings(std::move(settings))
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(16);
    if (m_settings.connectedScreens)
        m_connectedScreens = m_settings.connectedScreens();
    if (m_settings.observeScreens)
        m_subscriptions.push_back(m_settings.observeScreens([this] {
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
    QStringList titles;
    for (const auto &[title, row] : m_rows)
        titles.append(title);
    return titles;
}

QWidget *GeneralSettingsSection::row(const QString &title) const
{
    for (const auto &[rowTitle, row] : m_rows) {
        if (rowTitle == title)
            return row;
    }
    return nullptr;
}

design::DSSettingsToggleRow *GeneralSettingsSection::toggleRow(const QString &title) const
{
    return qobject_cast<design::DSSettingsToggleRow *>(row(title));
}

void GeneralSettingsSection::scheduleRebuild()
{
    // Rows are rebuilt after the control that wrote has returned from its signal.
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
}

void GeneralSettingsSection::addRow(const QString &title, QWidget *row)
{
    m_rows.emplace_back(title, row);
    static_cast<design::DSSettingsGroup *>(m_body->layout()->itemAt(0)->widget())->addRow(row);
}

void GeneralSettingsSection::addToggle(const QString &title, const std::optional<QString> &caption, bool isOn,
                                       std::function<void(bool)> write, bool captionIsError)
{
    auto *toggle = new design::DSSettingsToggleRow(title, caption, isOn, false, captionIsError);
    connect(toggle, &design::DSSettingsToggleRow::toggled, this, [this, write = std::move(write)](bool on) {
        write(on);
        scheduleRebuild();
    });
    addRow(title, toggle);
}

void GeneralSettingsSection::rebuild()
{
    m_rebuildPending = false;
    m_rows.clear();
    m_hoverDelay = nullptr;
    m_screenChip = nullptr;
    // The acknowledgements keep which licences are open across rebuilds.
    if (m_acknowledgements)
        m_acknowledgements->setParent(nullptr);
    delete m_body;
    m_body = new QWidget(this);
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(new design::DSSettingsGroup);
    m_layout->addWidget(m_body);
    const SettingsView &s = m_settings;

    if (s.updateReminder && s.updateReminder->isAvailable()) {
        auto *button = smallButton(QStringLiteral("Show update\u2026"));
        connect(button, &QAbstractButton::clicked, this, [reminder = s.updateReminder] { reminder->openUpdate(); });
        addRow(updateTitle, new design::DSSettingsRow(updateTitle, {}, button));
    }
    if (s.lastExit) {
        const core::LastExit::SettingsRow text =
            s.lastExit->settingsRow(QTimeZone::systemTimeZone(), QLocale(QStringLiteral("en_US_POSIX")));
        auto *value = new SettingsLabel(text.value, design::DSFont::text(11, design::DSWeight::regular),
                                        design::DSInkRole::Secondary, true);
        addRow(text.label, new design::DSSettingsRow(text.label, {}, value));
    }
    if (s.panelStyleRow) {
        if (QWidget *row = s.panelStyleRow())
            addRow(QStringLiteral("Panel style"), row);
    }
    if (s.bubbleNotchControls && s.bubbleNotchControls->bubbleInUse)
        addRow(BubbleNotchSettingsRows::shapeTitle, new BubbleNotchSettingsRows(*s.bubbleNotchControls));
    if (s.hubOpenSettings) {
        hub::HubOpenSettings &open = *s.hubOpenSettings;
        addToggle(QStringLiteral("Open by hovering"),
                  QStringLiteral("Off opens the notch with a click. On, resting the pointer on it for the delay below "
                                 "opens it too."),
                  open.openMode() == hub::HubOpenMode::Hover, [&open](bool on) {
                      open.setOpenMode(on ? hub::HubOpenMode::Hover : hub::HubOpenMode::Click);
                  });
        if (open.openMode() == hub::HubOpenMode::Hover) {
            std::vector<design::DSSegmentedOption> options;
            QVariant selection;
            for (const auto &[value, label] : hoverDelays()) {
                options.push_back({value, label});
                if (std::abs(value - open.hoverDelay()) < 1e-9)
                    selection = value;
            }
            m_hoverDelay = new design::DSSegmented(hoverDelayTitle, options, selection);
            connect(m_hoverDelay, &design::DSSegmented::selectionWritten, this, [this, &open](const QVariant &value) {
                open.setHoverDelay(value.toDouble());
                scheduleRebuild();
            });
            addRow(hoverDelayTitle, new design::DSSettingsRow(hoverDelayTitle, {}, m_hoverDelay));
        }
    }
    if (s.fullScreenVisibility) {
        hub::FullScreenVisibilitySettings &fullScreen = *s.fullScreenVisibility;
        addToggle(QStringLiteral("Hide in fullscreen apps"), std::nullopt, fullScreen.hidesInFullScreenApps(),
                  [&fullScreen](bool on) { fullScreen.setHidesInFullScreenApps(on); });
    }
    if (s.screenSelectionSettings) {
        hub::ScreenSelectionSettings &screens = *s.screenSelectionSettings;
        addToggle(QStringLiteral("Show on all screens"),
                  QStringLiteral("On, every connected screen gets its own notch or bubble. Only one opens at a time "
                                 "\u2014 wherever you click or press the shortcut."),
                  screens.allScreens(), [&screens](bool on) { screens.setAllScreens(on); });
        if (!screens.allScreens()) {
            const hub::ScreenPickerPlan plan = hub::ScreenPickerPlan::make(screens.rememberedScreen(), m_connectedScreens);
            m_screenChip = new design::DSMenuChip(plan.chipTitle);
            m_screenChip->setAccessibleName(QStringLiteral("Show on: ") + plan.chipTitle);
            m_screenChip->setToolTip(plan.chipTitle);
            for (const hub::ScreenPickerPlan::Item &item : plan.items) {
                QAction *action = m_screenChip->menu()->addAction(item.title);
                action->setCheckable(true);
                action->setChecked(item.isChosen);
                connect(action, &QAction::triggered, this, [this, &screens, target = item.target] {
                    screens.setRememberedScreen(target);
                    scheduleRebuild();
                });
            }
            design::DSSettingsRow::Options options;
            options.caption = QStringLiteral("Choose the screen for the notch or bubble.");
            addRow(QStringLiteral("Show on"), new design::DSSettingsRow(QStringLiteral("Show on"), options, m_screenChip));
        }
    }
    if (s.calendarRows) {
        if (QWidget *rows = s.calendarRows())
            addRow(QStringLiteral("Meeting indicator"), rows);
    }
    if (s.keepAwakeRows) {
        if (QWidget *rows = s.keepAwakeRows())
            addRow(QStringLiteral("Keep this computer awake"), rows);
    }
    if (s.loginItem) {
        core::LoginItemControlling &login = *s.loginItem;
        const core::LoginItemState state = login.state();
        const bool inApplications = core::LoginItemPolicy::isBundleInApplications(login.bundlePath());
        addToggle(QStringLiteral("Launch at login"),
                  core::LoginItemPolicy::description(state, QStringLiteral("Ondrel"), m_loginItemFailed, inApplications),
                  core::LoginItemPolicy::switchIsOn(state),
                  [this, &login](bool on) {
                      try {
                          login.setEnabled(on);
                          m_loginItemFailed = false;
                      } catch (const std::exception &) {
                          m_loginItemFailed = true;
                      }
                  },
                  m_loginItemFailed);
        if (core::LoginItemPolicy::offersOpenLoginItems(state, m_loginItemFailed, inApplications)) {
            auto *button = smallButton(QStringLiteral("Open Login Items"),
                                       QStringLiteral("Open Login Items in Settings"));
            connect(button, &QAbstractButton::clicked, this, [&login] { login.openLoginItemsSettings(); });
            addRow(QStringLiteral("Login Items in Settings"),
                   new design::DSSettingsRow(QStringLiteral("Login Items in Settings"), {}, button));
        }
    }
    if (s.menuBarIconSettings) {
        core::MenuBarIconSettings &icon = *s.menuBarIconSettings;
        addToggle(QStringLiteral("Show menu bar icon"), std::nullopt, icon.isVisible(),
                  [&icon](bool on) { icon.setVisible(on); });
    }
    if (s.versionBanner) {
        core::VersionBannerSettings &banner = *s.versionBanner;
        addToggle(QStringLiteral("Show the version at launch"),
                  QStringLiteral("The pill under the notch for five seconds after Ondrel starts."), banner.isEnabled(),
                  [&banner](bool on) { banner.setEnabled(on); });
    }
    if (s.onShowWelcome) {
        auto *button = smallButton(QStringLiteral("Show the welcome again"));
        connect(button, &QAbstractButton::clicked, this, [welcome = s.onShowWelcome] { welcome(); });
        addRow(QStringLiteral("Welcome screen"), new design::DSSettingsRow(QStringLiteral("Welcome screen"), {}, button));
    }
    if (s.onQuit) {
        auto *button = smallButton(QStringLiteral("Quit Ondrel"));
        connect(button, &QAbstractButton::clicked, this, [quit = s.onQuit] { quit(); });
        addRow(QStringLiteral("Quit"), new design::DSSettingsRow(QStringLiteral("Quit"), {}, button));
    }
    if (!m_acknowledgements)
        m_acknowledgements =
            new AcknowledgementsSettingsSection(design::DSAcknowledgements::fontNotices(s.fontsDirectory));
    m_acknowledgements->setParent(m_body);
    column->addWidget(m_acknowledgements);
    m_acknowledgements->show();
    m_rows.emplace_back(AcknowledgementsSettingsSection::title, m_acknowledgements);
}

} // namespace ferrick::settings
