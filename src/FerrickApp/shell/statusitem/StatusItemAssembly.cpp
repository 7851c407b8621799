/*
 * Builds the status item and its menu at launch and keeps both current. The launch steps create
 * the panel style settings, then the item, then the feedback entry; each feature adds menu actions
 * before the item is built and sees the finished builder afterwards. Later, menu choices come back
 * through the callbacks made here, applyPresentation() gathers what the features offer for the
 * icon, and the same menu serves the hub where the tray does not show it.
 */
#include "FerrickApp/shell/statusitem/StatusItemAssembly.h"

#include "FerrickApp/permissions/PermissionFeature.h"
#include "FerrickApp/shell/AppFeedback.h"
#include "FerrickApp/shell/AppServices.h"
#include "FerrickApp/shell/HubSurfaces.h"
#include "FerrickApp/shell/statusitem/MenuBarIconWiring.h"
#include "FerrickApp/shell/statusitem/StatusItem.h"
#include "FerrickCore/MenuBarIconSettings.h"
#include "FerrickDesign/AccentStore.h"
#include "FerrickHub/PanelStyleSettings.h"
#include "FerrickPermissions/PermissionCoordinator.h"
#include "FerrickPermissions/PermissionKind.h"
#include "FerrickPermissions/PermissionState.h"
#include "FerrickHub/HubSurfacePreferenceSettings.h"
#include "FerrickHub/BubbleSurface.h"
#include "FerrickHub/ThemeWindowAppearance.h"
#include "FerrickSTT/StatusItemPresentation.h"
#include "FerrickUpdate/GentleUpdateReminder.h"
#include "Platform/Logger.h"
#include "Platform/ScreenService.h"

#include <QAction>
#include <QMenu>

namespace ferrick::app {

namespace {

// Shared by the step that reveals the feedback entry and by the click handler, so both judge the
// address alike.
std::optional<QString> feedbackAddress(const AppServices &services)
{
    return AppFeedback::feedbackAddress(services.bundle.infoValue(QStringLiteral("FKFeedbackEmail")));
}

} // namespace

StatusItemAssembly::StatusItemAssembly(Context context, Actions actions)
    : m_context(context)
    , m_actions(std::move(actions))
    , m_self(this)
{
}

StatusItemAssembly::~StatusItemAssembly() = default;

std::vector<FeatureStep> StatusItemAssembly::launchSteps()
{
    // The order matters. The status item step looks at m_panelStyleSettings to decide whether the
    // menu offers the styles, and the feedback step returns early while there is no status item.
    return {
        {QStringLiteral("panel style"), [this] { installPanelStyle(); }},
        {QStringLiteral("status item"), [this] { installStatusItem(); }},
        {QStringLiteral("feedback item"), [this] { installFeedbackMenuItem(); }},
    };
}

std::vector<FeatureStep> StatusItemAssembly::teardownSteps()
{
    // The tray icon goes at once rather than when the process ends.
    return {{QStringLiteral("status item"), [this] {
                 // Only hides the icon: the item and its menu stay alive, so statusMenu() still
                 // returns the builder after this step.
                 if (m_statusItem)
                     m_statusItem->setVisible(false);
             }}};
}

// Null until installStatusItem() has run; callers must test it.
StatusMenuBuilder *StatusItemAssembly::statusMenu() const
{
    return m_statusItem ? &m_statusItem->menuBuilder() : nullptr;
}

void StatusItemAssembly::installPanelStyle()
{
    hub::PanelStyleSettings::Collaborators c;
    hub::HubSurfacePreferenceSettings *preference = &m_context.surfacePreference;
    AppServices *services = &m_context.services;
    c.readPreference = [preference] { return preference->preference(); };
    c.writePreference = [preference](hub::HubSurfacePreference chosen) { preference->setPreference(chosen); };
    // Asked anew on each call, unlike the launch notch and active surface passed to the
    // constructor below as values. A main screen with safeAreaTop 32 counts as notched; 0, or no
    // main screen at all, does not.
    c.screenHasNotchNow = [services] {
        const std::optional<platform::ScreenInfo> main = services->hub.screens.mainScreen();
        return main && main->safeAreaTop > 0;
    };
    // Without a relaunch callable this answers false, the same as a relaunch that reports false.
    c.relaunch = [services] { return services->relaunch && services->relaunch(); };
    c.terminate = m_self.weakly([](StatusItemAssembly &self) {
        if (self.m_actions.quit)
            self.m_actions.quit();
    });
    m_panelStyleSettings =
        std::make_unique<hub::PanelStyleSettings>(std::move(c), m_context.surfaces.launchHasNotch(),
                                                  m_context.surfaces.activeSurfaceKind(), services->hub.mainQueue);
}

void StatusItemAssembly::installStatusItem()
{
    StatusMenuBuilder::Actions actions;
    actions.showOndrel = m_actions.showOndrel;
    actions.openSettings = [open = m_actions.openSettings] {
        if (open)
            open(hub::SettingsSection::General);
    };
    actions.sendFeedback = m_self.weakly([](StatusItemAssembly &self) { self.sendFeedbackClicked(); });
    actions.selectPanelStyle = m_self.weakly([](StatusItemAssembly &self, QAction *sender) {
        self.selectPanelStyle(sender ? sender->data().toString() : QString());
    });
    actions.quit = m_actions.quit;
    // Features must add their actions now, because the whole set is moved into the StatusItem
    // below.
    for (const std::unique_ptr<FeatureAssembly> &feature : m_context.features)
        feature->addStatusMenuActions(actions);
    // The item exists even where no tray host shows it: its menu is also the
    // notch's context menu.
    m_statusItem = std::make_unique<StatusItem>(std::move(actions));
    m_statusItem->setOnActivated(m_actions.showOndrel);
    // Replaces the plain look from the StatusItem constructor with what the features offer
    // already. It has to follow the creation of m_statusItem, without which it does nothing.
    applyPresentation(false);

    StatusMenuBuilder &menu = m_statusItem->menuBuilder();
    // The second round for the features: here they get the builder itself, before rebuild() runs,
    // so what they set on it is in place by then.
    for (const std::unique_ptr<FeatureAssembly> &feature : m_context.features)
        feature->statusMenuBuilt(menu);
    menu.setShowsPanelStyle(m_panelStyleSettings != nullptr);
    menu.rebuild();
    // Follows rebuild() so that the ticks go to the items the builder holds from then on.
    refreshPanelStyleMenu();
    // The style may have been chosen elsewhere (Settings ▸ General): the
    // ticks are read afresh each time the menu opens.
    if (menu.menu())
        QObject::connect(menu.menu(), &QMenu::aboutToShow,
                         m_self.weakly([](StatusItemAssembly &self) { self.refreshPanelStyleMenu(); }));
    // Comes after the icon and menu are set up, because wire() calls back at once and may show the
    // item right here.
    MenuBarIconWiring::wire(m_context.menuBarIcon, m_self.weakly([](StatusItemAssembly &self, bool visible) {
                                if (self.m_statusItem)
                                    self.m_statusItem->setVisible(visible);
                            }));
    if (!StatusItem::isTrayAvailable())
        launchLog().notice(QStringLiteral("the desktop shows no tray icons; the status menu opens from the hub "
                                          "(secondary click)"));
}

void StatusItemAssembly::installFeedbackMenuItem()
{
    StatusMenuBuilder *menu = statusMenu();
    if (!menu)
        return;
    // The entry is turned on only by this step, so an unusable address leaves it off for the whole
    // run.
    if (!feedbackAddress(m_context.services)) {
        launchLog().notice(QStringLiteral("Ondrel: FKFeedbackEmail is unset/placeholder — the Send Feedback item is "
                                          "hidden."));
        return;
    }
    menu->setShowsFeedback(true);
    menu->rebuild();
}

void StatusItemAssembly::selectPanelStyle(const QString &raw)
{
    // "notch" and "bubble" are the two accepted values. Anything else, including the empty string
    // passed for a null sender, gives nullopt: no style is selected, but the ticks are still
    // refreshed.
    const std::optional<hub::PanelStyle> style = raw == QLatin1String("notch") ? std::optional(hub::PanelStyle::Notch)
        : raw == QLatin1String("bubble")                                     ? std::optional(hub::PanelStyle::Bubble)
                                                                             : std::nullopt;
    AppServices &services = m_context.services;
    if (style && m_panelStyleSettings) {
        m_panelStyleSettings->select(*style);
        // needsRestart() is asked after select(), so it judges the new choice. Without an
        // askQuestion callable the style is still selected, just with no offer to restart.
        if (m_panelStyleSettings->needsRestart() && services.askQuestion) {
            const auto reportFailure = m_self.weakly([](StatusItemAssembly &self) {
                self.m_context.services.askQuestion(self.m_context.accentStore,
                                                    hub::PanelStyleMenuPrompt::failureMessage, {},
                                                    {QStringLiteral("OK")}, {});
            });
            services.askQuestion(m_context.accentStore, hub::PanelStyleMenuPrompt::message(*style),
                                 hub::PanelStyleMenuPrompt::informativeText,
                                 {hub::PanelStyleMenuPrompt::restartButton, hub::PanelStyleMenuPrompt::laterButton},
                                 m_self.weakly([reportFailure](StatusItemAssembly &self, int chosen) {
                                     // 0 is the first button in the list above, the restart one,
                                     // so the two must stay in step. Any other answer does nothing
                                     // here and leaves the selected style with the settings.
                                     if (chosen == 0 && self.m_panelStyleSettings)
                                         self.m_panelStyleSettings->restartNow(reportFailure);
                                 }));
        }
    }
    // Runs on every path, since a click on a checkable QAction toggles its tick by itself; this
    // puts the ticks back to the style the settings report.
    refreshPanelStyleMenu();
}

void StatusItemAssembly::refreshPanelStyleMenu()
{
    StatusMenuBuilder *menu = statusMenu();
    if (!menu || !m_panelStyleSettings)
        return;
    // Every style other than Bubble ticks "notch". The strings are compared with the items' data,
    // the same values selectPanelStyle() parses, so a new style needs both places changed.
    const QString current = m_panelStyleSettings->style() == hub::PanelStyle::Bubble ? QStringLiteral("bubble")
                                                                                    : QStringLiteral("notch");
    for (QAction *item : menu->panelStyleItems())
        item->setChecked(item->data().toString() == current);
}

// The recording flag is not remembered: each caller passes the current one, and false draws the
// item as not recording. Repeated calls are cheap, as StatusItem::apply() returns early on equal
// inputs.
void StatusItemAssembly::applyPresentation(bool isRecording)
{
    if (!m_statusItem)
        return;
    // With the notch the limits show in the hub.
    std::optional<StatusItemLimits> limits;
    std::optional<QString> meeting;
    // The last feature with an offer wins: if the first and third both return limits, the third's
    // are used. Limits and meeting are picked separately, so they may come from different
    // features.
    for (const std::unique_ptr<FeatureAssembly> &feature : m_context.features) {
        if (auto offered = feature->statusItemLimits())
            limits = std::move(offered);
        if (auto described = feature->statusItemMeeting())
            meeting = std::move(described);
    }
    const std::optional<QString> limitsText = hub::StatusBarLimitsGate::limitsText(
        m_context.surfaces.activeSurfaceKind(), limits ? std::optional(limits->text) : std::nullopt);
    const auto presentation = stt::StatusItemPresentation::make(isRecording, limitsText, meeting);
    // The spoken label becomes the tool tip only if the presentation really carries limits text;
    // when the gate returns none, no label is passed either.
    m_statusItem->apply(presentation, m_context.updateReminder.isAvailable(),
                        presentation.limitsText && limits ? std::optional(limits->spokenLabel) : std::nullopt);
}

void StatusItemAssembly::sendFeedbackClicked()
{
    AppServices &services = m_context.services;
    const std::optional<QString> address = feedbackAddress(services);
    // Without an address or an opener the click does nothing, not even building a report.
    if (!address || !services.urlOpener)
        return;
    const QString version =
        AppFeedback::displayVersion(services.bundle.infoValue(QStringLiteral("CFBundleShortVersionString")));
    AppFeedback::send(currentFeedbackReport(), *address, AppFeedback::subject(version), *services.urlOpener);
}

core::FeedbackReport StatusItemAssembly::currentFeedbackReport() const
{
    // Starts from the bundle's own data; the permission states and then each feature's entries are
    // added on top.
    core::FeedbackReport report = AppFeedback::baseReport(m_context.services.bundle);
    // Without a permission coordinator (not started yet) the section says none is granted.
    if (PermissionFeature *permissions = m_context.permissions ? m_context.permissions() : nullptr) {
        // QMap sorts by key, so the states are handed on in the order of their raw names, not in
        // snapshot order.
        QMap<QString, QString> states;
        for (const auto &[kind, state] : permissions->coordinator().snapshot())
            states.insert(permissions::rawValue(kind), permissions::wireName(state));
        report.permissions = AppFeedback::permissionFields(states);
    }
    for (const std::unique_ptr<FeatureAssembly> &feature : m_context.features)
        feature->addFeedbackFeatures(report.features);
    return report;
}

// Does nothing before the status item exists or when the services offer no way to pop up a menu.
void StatusItemAssembly::showContextMenu(int x, int y, QWidget *window)
{
    // The same menu as the status item's, for desktops without a tray.
    if (m_statusItem && m_context.services.popUpMenu)
        m_context.services.popUpMenu(*m_statusItem->menuBuilder().menu(), x, y, window);
}

StatusMenuPlace StatusItemAssembly::menuPlace() const
{
    // All three must hold: a tray that exists does not count while the icon is hidden by the
    // setting.
    const bool trayIconShown = m_statusItem && StatusItem::isTrayAvailable() && m_statusItem->isVisible();
    const hub::BubbleSurface *bubble = m_context.surfaces.primaryBubble();
    // With no primary bubble there is no form to ask for, so EdgeNotch stands in.
    return statusMenuPlace(trayIconShown, m_context.surfaces.activeSurfaceKind(),
                           bubble ? bubble->form() : hub::BubbleForm::EdgeNotch);
}

// Null means either that no menu is built yet or that the tray icon is the place for it, so a
// caller cannot tell the two apart.
QMenu *StatusItemAssembly::menuWithoutTray() const
{
    if (!m_statusItem || menuPlace() == StatusMenuPlace::Tray)
        return nullptr;
    return m_statusItem->menuBuilder().menu();
}

} // namespace ferrick::app
