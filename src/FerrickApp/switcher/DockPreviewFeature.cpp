/*
 * Wires the dock previews together and takes them apart again. start() builds the hover observer,
 * then the controller on top of it, then the panel that the controller's changes update, so a
 * hover travels from tracker to observer to controller to panel. startWarmer() is a separate step
 * that needs start() first and shares the capturer. Permission changes come in through
 * refreshGrants(). The parts are built on one another, so stop() removes them in dependency order.
 */
#include "FerrickApp/switcher/DockPreviewFeature.h"

#include "FerrickApp/shell/AppServices.h"
#include "FerrickApp/shell/FeatureAssembly.h"
#include "FerrickApp/permissions/PermissionFeature.h"
#include "FerrickApp/switcher/DockHoverObserver.h"
#include "FerrickApp/switcher/DockPreviewPanel.h"
#include "FerrickApp/switcher/DockPreviewView.h"
#include "FerrickClipboard/PrivacyFilter.h"
#include "FerrickDock/DockPreviewController.h"
#include "FerrickDock/DockTestChannel.h"
#include "FerrickDock/DockThumbnailDiskStore.h"
#include "FerrickDock/LiveWindowCapturer.h"
#include "FerrickDock/SwitcherAppIcon.h"
#include "FerrickDock/SwitcherWindow.h"
#include "FerrickDock/WindowSwitcherController.h"
#include "FerrickHub/MountableHubSurface.h"
#include "FerrickPermissions/PermissionCoordinator.h"
#include "Platform/ApplicationDirectory.h"
#include "Platform/DockIconTracker.h"
#include "Platform/RunningWindowList.h"
#include "Platform/XdgPaths.h"


namespace ferrick::app {

// An explicit directory wins over the default one; with neither, the result is null and the
// capturer is given no disk store. The predicate hands the store the clipboard filter's test for
// password sources.
std::unique_ptr<dock::DockThumbnailDiskStore> DockThumbnailPersistence::makeStore(
    const std::optional<QString> &bundleID, const std::optional<QString> &directory)
{
    const std::optional<QString> folder =
        directory ? directory : dock::DockThumbnailDiskStore::defaultDirectory(bundleID, platform::xdg::cacheHome());
    if (!folder)
        return nullptr;
    return std::make_unique<dock::DockThumbnailDiskStore>(
        *folder, 64, dock::DockThumbnailDiskStore::ttl,
        [](const QString &id) { return clipboard::PrivacyFilter::isPasswordSource(id); });
}

DockPreviewFeature::DockPreviewFeature() = default;

DockPreviewFeature::~DockPreviewFeature()
{
    stop();
}

// False before start(), after stop() and while the shell has no permissions feature, so callers
// need no null checks of their own.
bool DockPreviewFeature::isGranted(int kind) const
{
    PermissionFeature *permissions = m_context ? m_context->shell.permissions() : nullptr;
    return permissions && permissions->isGranted(permissions::PermissionKind(kind));
}

void DockPreviewFeature::start(Context context)
{
    // The controller marks a running feature: a second start() is ignored until stop(), and its
    // context is dropped.
    if (m_controller)
        return;
    m_context.emplace(std::move(context));
    AppServices &services = m_context->services;

    QString bundleID = services.bundle.infoValue(QStringLiteral("CFBundleIdentifier")).toString();
    if (bundleID.isEmpty())
        bundleID = QStringLiteral("app.ferrick.Ondrel");
    m_context->capturer.setDiskStore(DockThumbnailPersistence::makeStore(bundleID, std::nullopt));

    // Without a factory the tracker is null, and the observer's start() then does nothing; the
    // rest is still built.
    std::unique_ptr<platform::DockIconTracker> tracker =
        services.makeDockIconTracker ? services.makeDockIconTracker() : nullptr;
    // Copied so that the observer's lambda does not reach into m_context. An empty function gives
    // no id, which hoverOf() turns into no hover.
    auto identify = m_context->identify;
    m_observer = std::make_unique<DockHoverObserver>(
        std::move(tracker),
        [identify](const platform::DockIconHit &hit) -> std::pair<std::optional<QString>, QString> {
            platform::ClientWindow client;
            client.pid = hit.pid;
            client.wmInstance = hit.wmInstance;
            client.wmClass = hit.wmClass;
            client.windowId = hit.window;
            return identify ? identify(client) : std::pair<std::optional<QString>, QString>();
        },
        [this] { return isGranted(int(permissions::PermissionKind::Accessibility)); });

    m_delayScheduler = std::make_unique<dock::MainQueueHoverDelayScheduling>(services.hub.mainQueue);
    m_deadlineScheduler = std::make_unique<dock::MainQueueHoverDelayScheduling>(services.hub.mainQueue);
    // Read once per start(): refreshGrants() combines it with the current state, so false here
    // keeps screen recording off for the whole run.
    m_screenRecordingAtLaunch = isGranted(int(permissions::PermissionKind::ScreenRecording));
    m_controller = std::make_unique<dock::DockPreviewController>(dock::DockPreviewController::Collaborators{
        *m_observer, m_context->capturer, dock::DockPreviewPolicy{QSizeF(40, 40), true}, 320, services.hub.defaults,
        *m_delayScheduler, *m_deadlineScheduler, 2.0, false, false, std::nullopt});
    // Passes on a choice made before the controller existed; m_moduleAllowed also survives stop().
    m_controller->setModuleAllowed(m_moduleAllowed);

    FeatureShell *shell = &m_context->shell;
    auto raise = m_context->raise;
    m_panel = std::make_unique<DockPreviewPanel>(
        *m_controller,
        DockPreviewPanel::Services{
            services.hub.panels, services.hub.screens, services.hub.globalEvents, services.hub.mainQueue,
            &shell->accentStore(),
            // The hub as it shows now, its glance included: the panel keeps clear of it.
            [shell]() -> std::optional<core::Rect> {
                const std::shared_ptr<hub::MountableHubSurface> surface = shell->sharedPrimarySurface();
                return surface ? surface->frameOnScreen() : std::nullopt;
            },
            [raise](const dock::DockWindow &window) {
                if (raise)
                    raise(switcherWindow(window));
            },
            [this](const dock::DockWindow &window) { return appIcon(window); }, services.hub.systemAccent,
            services.hub.hasCompositor});
    DockPreviewPanel *panel = m_panel.get();
    // Wired only now because the panel needs the controller to be built, and the controller needs
    // the panel to announce its changes to.
    m_controller->onHoverChanged = [panel] { panel->update(); };
    m_observer->keepsHover = [panel] { return panel->gate().phase() == dock::DockCursorGate::Phase::showing; };
    if (m_context->icons)
        m_icons = m_context->icons->changed.connect([panel] {
            if (DockPreviewView *view = panel->view())
                view->refresh();
        });

    if (PermissionFeature *permissions = shell->permissions())
        m_grants = permissions->coordinator().changed.connect([this] { refreshGrants(); });
    // The signal tells only of changes, so the first state has to be pushed by hand.
    refreshGrants();

    if (services.notifications) {
        auto channel = std::make_unique<dock::DockTestChannel>(*m_controller, services.now);
        if (channel->start(services.testChannelsAllowed, services.hub.defaults, *services.notifications))
            m_channel = std::move(channel);
    }
}

void DockPreviewFeature::refreshGrants()
{
    if (!m_controller)
        return;
    // Screen Recording granted during the run takes effect at the next launch;
    // taken back, it stops at once.
    m_controller->setGrants(isGranted(int(permissions::PermissionKind::Accessibility)),
                            m_screenRecordingAtLaunch && isGranted(int(permissions::PermissionKind::ScreenRecording)));
}

void DockPreviewFeature::startWarmer()
{
    if (!m_context || m_warmer)
        return;
    AppServices &services = m_context->services;
    m_warmScheduler = std::make_unique<dock::MainQueueHoverDelayScheduling>(services.hub.mainQueue);
    m_warmDeadlineScheduler = std::make_unique<dock::MainQueueHoverDelayScheduling>(services.hub.mainQueue);
    // Both questions are asked afresh at each call, so the demand follows the previews and the
    // switcher being turned on or off later. The switcher counts only if it exists, is enabled and
    // its module is allowed.
    const dock::DockCacheDemand demand{
        [this] { return m_controller && m_controller->isActive(); },
        [switcher = m_context->switcher] {
            dock::WindowSwitcherController *controller = switcher ? switcher() : nullptr;
            return controller && controller->isEnabled() && controller->isModuleAllowed();
        }};
    // Unlike start(), this has no fallback id: an empty value is passed as none.
    QString own = services.bundle.infoValue(QStringLiteral("CFBundleIdentifier")).toString();
    m_warmer = std::make_unique<dock::DockCacheWarmer>(dock::DockCacheWarmer::Collaborators{
        m_context->capturer, *m_warmScheduler, *m_warmDeadlineScheduler, 2.0, [demand] { return demand.isWanted(); },
        [this] { return isGranted(int(permissions::PermissionKind::Accessibility)); },
        [this] { return m_controller && m_controller->hasScreenRecording(); },
        [this] { return m_welcomeHold.isHeld(); }, 0.5, 320, dock::DockPreviewPolicy{QSizeF(40, 40), true},
        own.isEmpty() ? std::nullopt : std::optional<QString>(own)});
    platform::ApplicationDirectory *applications = services.applications;
    m_warmer->startObserving(services.hub.frontApplication, [applications](qint64 pid) -> std::optional<QString> {
        if (!applications)
            return std::nullopt;
        const std::optional<platform::ApplicationIdentity> identity = applications->identify(pid);
        return identity ? std::optional<QString>(identity->bundleID) : std::nullopt;
    });
}

// Each step accepts a part that was never built, so stop() can run twice, as it does when the
// destructor follows an explicit call.
void DockPreviewFeature::stop()
{
    // The connections go first so that no signal calls into parts being removed.
    m_grants.reset();
    m_icons.reset();
    m_warmer.reset();
    if (m_channel)
        m_channel->stop();
    m_channel.reset();
    // Cleared before the panel goes, because the callback holds a raw pointer to it.
    if (m_controller)
        m_controller->onHoverChanged = nullptr;
    m_panel.reset();
    m_controller.reset(); // stops the observer
    // After the controller, which was built on the observer and on the two schedulers below.
    m_observer.reset();
    m_deadlineScheduler.reset();
    m_delayScheduler.reset();
    m_warmScheduler.reset();
    m_warmDeadlineScheduler.reset();
    // Last, since callbacks of the parts above read the context; start() can fill it again.
    m_context.reset();
}

void DockPreviewFeature::setModuleAllowed(bool allowed)
{
    m_moduleAllowed = allowed;
    if (m_controller)
        m_controller->setModuleAllowed(allowed);
}

QImage DockPreviewFeature::appIcon(const dock::DockWindow &window) const
{
    if (m_context && m_context->icons)
        return m_context->icons->image(switcherWindow(window));
    return dock::SwitcherAppIcon::generic(dock::SwitcherAppIcon::side);
}

// Describes a dock window in the switcher's terms, for raising it and finding its icon. The app
// name is the bundle id, and the two visibility flags are fixed values, not read from the window.
dock::SwitcherWindow DockPreviewFeature::switcherWindow(const dock::DockWindow &window)
{
    dock::SwitcherWindow target;
    target.windowID = window.windowID;
    target.ownerPID = window.ownerPID;
    target.bundleID = window.bundleID;
    target.appName = window.bundleID;
    target.title = window.title;
    target.frame = window.frame;
    target.isOnScreen = true;
    target.appIsHidden = false;
    return target;
}

} // namespace ferrick::app
