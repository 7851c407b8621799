/*
 * Mounts hub surfaces on the chosen displays, one of them primary and the rest peers, and shows
 * the panel and the compact line on the primary. The surface kind and the display must be settled
 * before the primary is made, and the anchor content presented before the first reconciliation,
 * which hands it to new peers. Changes of screens or of the display choice run that reconciliation
 * again; it adds and drops peers and replaces a primary whose display has gone. A click on a peer
 * promotes it and then toggles the panel. The feature assemblies are told of each of these turns.
 */
#include "FerrickApp/shell/HubSurfaces.h"

#include "FerrickApp/shell/AppFeedback.h"
#include "FerrickApp/shell/AppServices.h"
#include "FerrickCore/VersionBannerSettings.h"
#include "FerrickDesign/AccentStore.h"
#include "FerrickHub/BubbleSurface.h"
#include "FerrickHub/FullScreenVisibilitySettings.h"
#include "FerrickHub/GlanceModuleFilter.h"
#include "FerrickHub/HubExpansionController.h"
#include "FerrickHub/HubHoverOpenScheduling.h"
#include "FerrickHub/HubOpenSettings.h"
#include "FerrickHub/HubSurfacePreference.h"
#include "FerrickHub/HubSurfacePreferenceSettings.h"
#include "FerrickHub/ModuleAvailabilityStore.h"
#include "FerrickHub/NotchSurface.h"
#include "FerrickHub/NotchSwipeGesture.h"
#include "FerrickHub/ScreenIdentification.h"
#include "FerrickHub/ScreenSelectionSettings.h"
#include "Platform/Logger.h"
#include "Platform/ScreenService.h"

#include <QStringList>

namespace ferrick::app {

/// A hub surface with the hover scheduler it needs (declared first, so it
/// outlives the surface). Whoever needs the surface as a shared pointer gets
/// one that shares ownership of the whole (`sharedSurface`).
struct MountedSurface {
    // Made for both kinds of surface, though only the notch surface is handed a reference to it.
    std::unique_ptr<hub::TimerHubHoverOpenScheduler> scheduler;
    /// The notch surface or the bubble.
    std::unique_ptr<hub::MountableHubSurface> surface;
};

namespace {

std::shared_ptr<hub::MountableHubSurface> sharedSurface(const std::shared_ptr<MountedSurface> &mounted)
{
    // The aliasing constructor: the pointer leads to the surface but counts as an owner of the
    // whole MountedSurface, so whoever holds it keeps the scheduler alive too.
    return {mounted, mounted->surface.get()};
}

const platform::Logger &focusLog()
{
    static const platform::Logger logger(QStringLiteral("app.ferrick.hub"), QStringLiteral("focus"));
    return logger;
}

constexpr double versionBannerSeconds = 5;

} // namespace

HubSurfaces::HubSurfaces(AppServices &services, Settings settings,
                         const std::vector<std::unique_ptr<FeatureAssembly>> &features)
    : m_services(services)
    , m_settings(std::move(settings))
    , m_features(features)
    , m_self(this)
    , m_dropped(services.hub.mainQueue)
{
}

HubSurfaces::~HubSurfaces()
{
    releasePeers();
    releasePrimary();
}

std::vector<FeatureStep> HubSurfaces::launchSteps()
{
    // The closures hold `this` without a guard, so the steps may run only while this object
    // exists.
    return {
        {QStringLiteral("surface kind"), [this] { chooseSurfaceKind(); }},
        {QStringLiteral("display choice"), [this] { resolveDisplayChoice(); }},
        {QStringLiteral("primary surface"), [this] { createPrimarySurface(); }},
        {QStringLiteral("anchor content"), [this] { presentAnchorContent(); }},
        {QStringLiteral("display reconciliation"), [this] { startDisplayReconciliation(); }},
        {QStringLiteral("screen changes"), [this] { observeScreenChanges(); }},
        {QStringLiteral("version banner"), [this] { flashVersionBanner(); }},
    };
}

std::vector<FeatureStep> HubSurfaces::teardownSteps()
{
    return {
        // Before any feature stops: the views in the hub's windows end, and
        // make their last writes, while everything they use still exists.
        {QStringLiteral("hub windows"), [this] {
             // Surfaces waiting here are no longer in surfaces(), so the loop below would not
             // reach them; they are released first.
             m_dropped.releaseNow();
             for (hub::MountableHubSurface *surface : surfaces())
                 surface->closeForQuit();
         }},
        {QStringLiteral("screen changes"), [this] { m_screenParametersObserver.reset(); }},
        {QStringLiteral("peer surfaces"), [this] { m_peerSurfaces.clear(); }},
        {QStringLiteral("flash clear"), [this] { m_idleResetTask.reset(); }},
        {QStringLiteral("anchor content"), [this] { dismissAnchorContent(); }},
    };
}

void HubSurfaces::releasePeers()
{
    m_peerSurfaces.clear();
    // The controller was built on the primary surface, so it goes before releasePrimary() lets go
    // of that surface.
    m_expansionController.reset();
}

void HubSurfaces::releasePrimary()
{
    m_primary.reset();
}

// MARK: Launch and teardown

void HubSurfaces::chooseSurfaceKind()
{
    const std::optional<platform::ScreenInfo> main = m_services.hub.screens.mainScreen();
    // A display counts as having a notch when its safe area leaves out a strip at the top; without
    // a main screen the answer is no.
    m_launchHasNotch = main && main->safeAreaTop > 0;
    // Fixed for the life of the process; a new choice takes a relaunch.
    m_activeSurfaceKind = hub::HubSurfaceSelection::choose(m_launchHasNotch, m_settings.surfacePreference.preference());
    launchLog().info(QStringLiteral("hub surface: %1").arg(core::rawValue(m_activeSurfaceKind)));
}

void HubSurfaces::resolveDisplayChoice()
{
    const platform::ScreenService &screens = m_services.hub.screens;
    // Runs before rememberedScreen() is read, so that a choice it takes over already counts in
    // this launch.
    m_settings.screenSelection.adoptLegacyChoice(hub::ScreenIdentification::connectedScreens(screens));
    m_launchScreenID = hub::ScreenSelectionPolicy::resolve(m_settings.screenSelection.rememberedScreen(),
                                                           hub::ScreenIdentification::connectedScreens(screens),
                                                           hub::ScreenIdentification::mainScreenID(screens));
}

void HubSurfaces::createPrimarySurface()
{
    // The launch display may be empty when none was resolved. The surface is made all the same,
    // and its click handler then has no display to promote.
    m_primary = makeSurface(m_launchScreenID, m_activeSurfaceKind);
    wireSurface(m_primary, m_launchScreenID);
    m_expansionController = std::make_unique<hub::HubExpansionController>(sharedSurface(m_primary));
}

void HubSurfaces::presentAnchorContent()
{
    if (!m_primary)
        return;
    core::HubContent anchor{core::HubContentID::make(), core::ModuleID::Hub, QString(),
                            core::HubContentLifetime::liveActivity};
    m_anchorContentID = anchor.id;
    m_primary->surface->present(anchor);
    // From here on the reconciliation knows which display the primary stands on. Run before this
    // step, it would mount a peer on that same display, because it would find no primary to skip.
    m_primaryScreenID = m_launchScreenID;
    m_hubAnchorContent = anchor;
}

void HubSurfaces::startDisplayReconciliation()
{
    m_settings.screenSelection.onChanged = m_self.weakly([](HubSurfaces &self) { self.reconcileSurfaces(); });
    // The steps before this one made the primary surface alone; this first pass makes the peers.
    reconcileSurfaces();
}

void HubSurfaces::observeScreenChanges()
{
    m_screenParametersObserver = m_services.hub.screens.observeScreenParametersChanged(
        m_self.weakly([](HubSurfaces &self) { self.reconcileSurfaces(); }));
}

void HubSurfaces::flashVersionBanner()
{
    if (m_services.arguments.contains(QStringLiteral("--gate-no-banner")) || !m_settings.versionBanner.isEnabled())
        return;
    const QString version =
        AppFeedback::displayVersion(m_services.bundle.infoValue(QStringLiteral("CFBundleShortVersionString")));
    flashWithText(QStringLiteral("Ondrel v") + version, versionBannerSeconds);
}

void HubSurfaces::dismissAnchorContent()
{
    if (!m_anchorContentID)
        return;
    if (m_primary)
        m_primary->surface->dismiss(*m_anchorContentID);
    // Without the id showOnAnchor() has nothing to update and does nothing, and a second call of
    // this method returns at its first test.
    m_anchorContentID.reset();
}

// MARK: Surfaces

std::shared_ptr<hub::MountableHubSurface> HubSurfaces::sharedPrimarySurface()
{
    return m_primary ? sharedSurface(m_primary) : nullptr;
}

void HubSurfaces::showOnAnchor(const QString &text)
{
    // The change reaches the primary alone. Peers made later are given m_hubAnchorContent as it
    // was first built, without this text.
    if (m_anchorContentID && m_primary)
        m_primary->surface->update(*m_anchorContentID, core::HubContentMutation::text(text));
}

std::vector<hub::MountableHubSurface *> HubSurfaces::surfaces() const
{
    std::vector<hub::MountableHubSurface *> result;
    for (const std::shared_ptr<MountedSurface> &peer : m_peerSurfaces)
        result.push_back(peer->surface.get());
    if (m_primary)
        result.push_back(m_primary->surface.get());
    return result;
}

// The suppression does not outlast one opening: openPanel() and dismissPanel() both set it back to
// false on the primary.
void HubSurfaces::setClickAwayDismissSuppressed(bool suppressed)
{
    if (m_primary)
        m_primary->surface->setClickAwayDismissSuppressed(suppressed);
}

core::HubSurfaceID HubSurfaces::kindForScreen(std::optional<int> screenID) const
{
    std::optional<platform::ScreenInfo> screen;
    if (screenID)
        screen = hub::ScreenIdentification::resolvedScreen(m_services.hub.screens, *screenID);
    // The kind is chosen for this display and from the preference as it is now, so a peer may be
    // of another kind than m_activeSurfaceKind. A display that is not given or cannot be resolved
    // counts as having no notch.
    const bool hasNotch = screen && screen->safeAreaTop > 0;
    return hub::HubSurfaceSelection::choose(hasNotch, m_settings.surfacePreference.preference());
}

std::shared_ptr<MountedSurface> HubSurfaces::makeSurface(std::optional<int> screenID, core::HubSurfaceID kind)
{
    auto mounted = std::make_shared<MountedSurface>();
    mounted->scheduler = std::make_unique<hub::TimerHubHoverOpenScheduler>(m_services.hub.mainQueue);
    const std::optional<platform::ScreenInfo> screen =
        screenID ? hub::ScreenIdentification::resolvedScreen(m_services.hub.screens, *screenID) : std::nullopt;
    if (kind == core::HubSurfaceID::FloatingIsland) {
        auto bubble = std::make_unique<hub::BubbleSurface>(m_services.hub, screen, m_services.accessibilityReader);
        bubble->setAccentStore(m_settings.accentStore);
        bubble->setFullScreenVisibility(m_settings.fullScreenVisibility);
        // The features see the surface before wireSurface() does. The click, Escape, focus and
        // context-menu handlers are assigned there, so one that a feature set here would be
        // replaced.
        for (const std::unique_ptr<FeatureAssembly> &feature : m_features)
            feature->surfaceMade(*bubble);
        mounted->surface = std::move(bubble);
        return mounted;
    }
    auto notch =
        std::make_unique<hub::NotchSurface>(m_services.hub, screen, *mounted->scheduler, m_services.accessibilityReader);
    // Taken before the move, which leaves `notch` empty. The reference keeps the concrete type,
    // which the settings below that only a notch surface has need.
    hub::NotchSurface &surface = *notch;
    mounted->surface = std::move(notch);
    surface.setAccentStore(m_settings.accentStore);
    surface.setFullScreenVisibility(m_settings.fullScreenVisibility);
    surface.setOpenSettings(m_settings.hubOpen);
    surface.setSwipeGestureSettings(m_settings.swipeGesture);
    for (const std::unique_ptr<FeatureAssembly> &feature : m_features)
        feature->surfaceMade(surface);
    return mounted;
}

void HubSurfaces::wireSurface(const std::shared_ptr<MountedSurface> &mounted, std::optional<int> screenID)
{
    hub::MountableHubSurface &surface = *mounted->surface;
    // The surface stores this closure, so it holds the MountedSurface weakly: a strong pointer
    // would make the surface own itself and it would never be freed.
    const auto promoteAndOpen = [alive = m_self.weak(),
                                 weakMounted = std::weak_ptr<MountedSurface>(mounted), screenID] {
        const auto self = alive.lock();
        const std::shared_ptr<MountedSurface> clicked = weakMounted.lock();
        if (!self || !clicked)
            return;
        HubSurfaces &surfaces = **self;
        // Whether the surface is a peer is asked at the click, not when it is wired, so the same
        // handler stays right after a promotion or a demotion. Once the surface on display 2 is
        // primary, it is no longer among the peers, and a click on it just toggles the panel.
        if (screenID && surfaces.m_peerSurfaces.value(*screenID) == clicked)
            surfaces.promote(*screenID, clicked);
        surfaces.handleNotchClick();
    };
    // A tap on the primary surface's glance runs the glance's pending action
    // instead of opening the hub.
    surface.onClick = [alive = m_self.weak(), weakMounted = std::weak_ptr<MountedSurface>(mounted),
                       promoteAndOpen] {
        const auto self = alive.lock();
        if (self && (*self)->m_primary && (*self)->m_primary == weakMounted.lock() && (*self)->handleGlanceTap())
            return;
        promoteAndOpen();
    };
    // Opening by hover goes past the glance test above, since resting the pointer is no tap on the
    // glance.
    if (auto *notch = dynamic_cast<hub::NotchSurface *>(&surface))
        notch->onHoverOpen = promoteAndOpen;
    // An Escape that cancels a recording is the recording's: the panel stays.
    surface.onEscape = m_self.weakly([](HubSurfaces &self) {
        for (const std::unique_ptr<FeatureAssembly> &feature : self.m_features)
            if (feature->ownsEscape())
                return;
        self.dismissPanel();
    });
    surface.onResignKeyDismiss =
        m_self.weakly([](HubSurfaces &self) { self.dismissPanel(PanelDismissal::TurnedElsewhere); });
    surface.onContextMenu = m_self.weakly([](HubSurfaces &self, int x, int y, QWidget *window) {
        if (self.m_onContextMenu)
            self.m_onContextMenu(x, y, window);
    });
    if (auto *bubble = dynamic_cast<hub::BubbleSurface *>(&surface))
        bubble->statusMenu = [weak = m_self.weak()]() -> QMenu * {
            const auto self = weak.lock();
            return self && (*self)->m_stripStatusMenu ? (*self)->m_stripStatusMenu() : nullptr;
        };
    surface.setExpandedContentProvider(m_contentProvider);
}

QList<int> HubSurfaces::currentMountedScreenIDs()
{
    const platform::ScreenService &screens = m_services.hub.screens;
    const std::optional<int> mainID = hub::ScreenIdentification::mainScreenID(screens);
    m_settings.screenSelection.adoptLegacyChoice(hub::ScreenIdentification::connectedScreens(screens));
    return hub::ScreenSelectionPolicy::screensToMount(m_settings.screenSelection.allScreens(),
                                                      m_settings.screenSelection.rememberedScreen(),
                                                      hub::ScreenIdentification::connectedScreens(screens), mainID);
}

void HubSurfaces::reconcileSurfaces()
{
    const QList<int> mounted = currentMountedScreenIDs();
    const std::optional<int> mainID = hub::ScreenIdentification::mainScreenID(m_services.hub.screens);
    {
        QStringList described;
        for (const platform::ScreenInfo &screen : m_services.hub.screens.screens())
            described.append(QStringLiteral("%1 \"%2\" at %3,%4 %5x%6")
                                 .arg(screen.displayNumber)
                                 .arg(screen.name)
                                 .arg(screen.frame.minX())
                                 .arg(screen.frame.minY())
                                 .arg(screen.frame.width())
                                 .arg(screen.frame.height()));
        focusLog().debug(QStringLiteral("reconciling surfaces: displays [%1], primary %2")
                             .arg(described.join(QStringLiteral(", ")))
                             .arg(m_primaryScreenID ? QString::number(*m_primaryScreenID) : QStringLiteral("none")));
    }

    // keys() returns a copy, so entries can be removed inside the loop. With displays 1, 2 and 3
    // to mount, the primary on 1 and peers on 2 and 4, this loop drops 4, the next one makes 3,
    // and 2 stays untouched.
    for (const int id : m_peerSurfaces.keys()) {
        if (mounted.contains(id))
            continue;
        hub::MountableHubSurface &peer = *m_peerSurfaces.value(id)->surface;
        // The handlers are cleared first because a shared pointer held elsewhere could keep the
        // surface alive after its removal; a click, an Escape or a lost keyboard there then no
        // longer reaches the panel.
        peer.onClick = nullptr;
        peer.onEscape = nullptr;
        peer.onResignKeyDismiss = nullptr;
        m_peerSurfaces.remove(id);
    }
    for (const int id : mounted) {
        if ((m_primaryScreenID && *m_primaryScreenID == id) || m_peerSurfaces.contains(id))
            continue;
        std::shared_ptr<MountedSurface> peer = makeSurface(id, kindForScreen(id));
        wireSurface(peer, id);
        m_peerSurfaces.insert(id, peer);
        if (m_hubAnchorContent)
            peer->surface->present(*m_hubAnchorContent);
    }

    // What follows is for a primary whose display is no longer to be mounted; in all other cases
    // the work is done.
    if (!m_primaryScreenID || mounted.contains(*m_primaryScreenID))
        return;
    // The panel is closed while its surface is still the primary, so the features hear of the
    // dismissal before the surface is replaced.
    dismissPanel();
    const std::optional<int> target = hub::ScreenSelectionPolicy::screenForHubOpen(std::nullopt, mounted, mainID);
    // The loop above gave the mounted displays their peers, so a target taken from that list is
    // found here.
    if (target && m_peerSurfaces.contains(*target)) {
        promote(*target, m_peerSurfaces.value(*target));
        return;
    }
    // Moving it out leaves m_primary null. The display id is emptied with it, so a later pass
    // makes peers for the displays to mount, and promote() can take one of them without demoting
    // anything.
    releaseLater(std::move(m_primary));
    m_expansionController.reset();
    m_primaryScreenID.reset();
    announcePrimaryChange();
}

// Makes a peer the primary surface and, where its display stays mounted, turns the old primary
// into a peer. With the primary on display 1 and a peer on 2, promoting 2 leaves 2 primary and 1 a
// peer. A call for the display that is already primary changes nothing.
void HubSurfaces::promote(int screenID, std::shared_ptr<MountedSurface> surface)
{
    if (m_primaryScreenID && *m_primaryScreenID == screenID)
        return;
    if (m_primaryScreenID && m_primary) {
        // Must come before the controller is replaced below, since the old controller is the one
        // that collapses the old surface.
        dismissPanel();
        // A peer never shows glances: the demoted surface must not keep a
        // line or a flash the primary was showing.
        m_primary->surface->setCompactGlanceIsAmbient(false);
        m_primary->surface->setCompactGlanceText(std::nullopt);
        // The displays to mount are worked out afresh, because a promotion may come from the
        // reconciliation after the old primary's display has left; such a surface is released
        // instead of kept.
        if (hub::ScreenSelectionPolicy::keepsDemotedSurface(*m_primaryScreenID, currentMountedScreenIDs()))
            m_peerSurfaces.insert(*m_primaryScreenID, m_primary);
        else
            releaseLater(std::move(m_primary));
    }
    // `surface` is held by value, so taking its entry out of the peers cannot destroy it. The
    // removal keeps a display from being primary and peer at once.
    m_peerSurfaces.remove(screenID);
    m_primary = std::move(surface);
    m_expansionController = std::make_unique<hub::HubExpansionController>(sharedSurface(m_primary));
    m_primaryScreenID = screenID;
    focusLog().info(QStringLiteral("hub surface on display %1 is now the primary one").arg(screenID));
    // Draws the current line on the new primary, which as a peer showed none.
    applyGlance();
    announcePrimaryChange();
}

void HubSurfaces::releaseLater(std::shared_ptr<MountedSurface> surface)
{
    // The panel being closed may be running the very call that dropped its
    // surface (the settings page's display choice): it goes once that returns.
    if (surface)
        m_dropped.add(std::move(surface));
}

void HubSurfaces::announcePrimaryChange()
{
    for (const std::unique_ptr<FeatureAssembly> &feature : m_features)
        feature->primarySurfaceChanged();
}

void HubSurfaces::promoteToCursorScreenForHotkeyOpen()
{
    // Following the pointer makes sense only when surfaces stand on all displays; with one chosen
    // display the panel opens there.
    if (!m_settings.screenSelection.allScreens())
        return;
    const platform::ScreenService &screens = m_services.hub.screens;
    std::optional<int> cursorID;
    if (const std::optional<platform::ScreenInfo> screen = screens.screenUnderPointer())
        cursorID = hub::ScreenIdentification::screenID(*screen);
    // Lists what is mounted at this moment, the primary first, and not what the settings ask for.
    QList<int> mountedIDs;
    if (m_primaryScreenID)
        mountedIDs.append(*m_primaryScreenID);
    mountedIDs.append(m_peerSurfaces.keys());
    const std::optional<int> target = hub::ScreenSelectionPolicy::screenForHubOpen(
        cursorID, mountedIDs, hub::ScreenIdentification::mainScreenID(screens));
    if (!target || (m_primaryScreenID && *target == *m_primaryScreenID))
        return;
    // A target without a peer is passed over, and the primary stays where it is.
    if (m_peerSurfaces.contains(*target))
        promote(*target, m_peerSurfaces.value(*target));
}

hub::NotchSurface *HubSurfaces::primarySurface() const
{
    // A dynamic_cast of null gives null, so the answer is null both without a primary and when the
    // primary is a bubble.
    return dynamic_cast<hub::NotchSurface *>(primaryHubSurface());
}

hub::BubbleSurface *HubSurfaces::primaryBubble() const
{
    return dynamic_cast<hub::BubbleSurface *>(primaryHubSurface());
}

hub::MountableHubSurface *HubSurfaces::primaryHubSurface() const
{
    return m_primary ? m_primary->surface.get() : nullptr;
}

hub::NotchSurface *HubSurfaces::peerSurface(int screenID) const
{
    return dynamic_cast<hub::NotchSurface *>(peerHubSurface(screenID));
}

hub::MountableHubSurface *HubSurfaces::peerHubSurface(int screenID) const
{
    const auto it = m_peerSurfaces.find(screenID);
    return it == m_peerSurfaces.end() ? nullptr : it.value()->surface.get();
}

// MARK: The panel

bool HubSurfaces::panelIsOpen() const
{
    // Both tests are needed: an expanded surface whose panel content is not active does not count
    // as an open panel.
    return m_primary && m_primary->surface->presentationState() == core::HubPresentationState::Expanded
        && m_primary->surface->expandedContentActive();
}

void HubSurfaces::handleNotchClick()
{
    // The features are told before the toggle, so panelIsOpen() still answers as it did before the
    // click opened or closed anything.
    for (const std::unique_ptr<FeatureAssembly> &feature : m_features)
        feature->surfaceClicked();
    togglePanel();
}

void HubSurfaces::togglePanel()
{
    if (panelIsOpen()) {
        dismissPanel();
        return;
    }
    // The primary is settled before the features choose a tab, because a promotion runs
    // dismissPanel() and announces a new primary.
    promoteToCursorScreenForHotkeyOpen();
    // A toggle opens on the tab the features choose (the shelf after it changed).
    for (const std::unique_ptr<FeatureAssembly> &feature : m_features)
        feature->panelWillToggleOpen();
    openPanel();
}

void HubSurfaces::openPanel()
{
    // Asked before the content is made active below, and skipped when the panel is already open,
    // so a repeated call does not announce a second opening.
    if (!panelIsOpen())
        for (const std::unique_ptr<FeatureAssembly> &feature : m_features)
            feature->panelWillOpen();
    // The flash goes together with its timer, so an old notice does not come back when the panel
    // closes.
    m_idleResetTask.reset();
    m_flash.reset();
    if (m_primary) {
        // The content is made active before the surface expands; dismissPanel() goes the other
        // way, collapsing first and then switching the content off.
        m_primary->surface->setExpandedContentActive(true);
        m_primary->surface->setClickAwayDismissSuppressed(false);
    }
    if (m_expansionController)
        m_expansionController->expand();
    m_glanceState.isExpanded = true;
    applyGlance();
}

void HubSurfaces::presentPanel()
{
    if (panelIsOpen())
        return;
    promoteToCursorScreenForHotkeyOpen();
    openPanel();
}

void HubSurfaces::dismissPanel(PanelDismissal why)
{
    // Read before anything changes. The method also runs on a closed panel, from promote() and the
    // reconciliation, and the features must then hear nothing.
    const bool wasOpen = panelIsOpen();
    if (m_primary)
        m_primary->surface->setClickAwayDismissSuppressed(false);
    if (m_expansionController)
        m_expansionController->collapse();
    if (m_primary)
        m_primary->surface->setExpandedContentActive(false);
    m_glanceState.isExpanded = false;
    applyGlance();
    // Told last, after the surface has collapsed and the glance is redrawn, so a feature that acts
    // on the dismissal meets the finished state.
    if (wasOpen)
        for (const std::unique_ptr<FeatureAssembly> &feature : m_features)
            feature->panelDismissed(why);
}

// MARK: The compact line

void HubSurfaces::applyGlance()
{
    if (!m_primary) {
        // Forgotten so that handleGlanceTap() cannot match a tap against a line that no surface
        // shows.
        m_shownGlance.reset();
        return;
    }
    const double now = m_services.now();
    // The timer also clears the flash, but a redraw can come before it runs. A five-second flash
    // set at 100 still shows at 104.9 and is dropped at 105.
    if (m_flash && now >= m_flash->expiresAt)
        m_flash.reset();
    // Switched-off modules show no glance; the stored lines stay for when they come back.
    const core::GlanceState state = hub::GlanceModuleFilter::filtered(m_glanceState, m_settings.moduleAvailability.off());
    // A recording that starts takes over from a notice flashed before it, so
    // the person sees at once that the microphone is open; a notice flashed
    // during the recording still shows for its time.
    const bool recording = state.recordingLine.has_value();
    if (recording && !m_recordingShown && m_flash) {
        m_flash.reset();
        m_idleResetTask.reset();
    }
    // Kept for the next call, so that just the change from no recording to recording drops a
    // flash. It comes from the filtered state, so the line of a switched-off module does not count
    // as a recording.
    m_recordingShown = recording;
    const ShownGlance shown = ShellGlance::compose(m_flash, state, m_glancePolicy, now);
    m_primary->surface->setCompactGlanceIsAmbient(shown.isAmbient);
    m_primary->surface->setCompactGlanceText(shown.text);
    // Keeps the text that was drawn, which handleGlanceTap() passes on to find the action of a
    // tap.
    m_shownGlance = shown.text;
}

void HubSurfaces::flashWithTapAction(const QString &text, std::function<void()> action)
{
    // Offered before the text is shown, so a tap finds the action in place as soon as the glance
    // appears.
    m_glanceTapAction.offer(text, std::move(action));
    flashWithText(text, 5);
}

bool HubSurfaces::handleGlanceTap()
{
    // Only a collapsed surface shows its glance; a click on the open panel is no tap.
    if (!m_primary || !m_shownGlance || m_primary->surface->presentationState() != core::HubPresentationState::Compact)
        return false;
    return m_glanceTapAction.handleTap(*m_shownGlance);
}

void HubSurfaces::flashWithText(const QString &text, double durationSeconds)
{
    // With no primary or a hidden one the notice is dropped, not kept for later.
    if (!m_primary || m_primary->surface->presentationState() == core::HubPresentationState::Hidden)
        return;
    // The timer of an earlier flash would cut this one short: with five-second flashes at 0 and at
    // 3, it would clear the second at 5 instead of 8.
    m_idleResetTask.reset();
    m_flash = GlanceFlash{text, m_services.now() + durationSeconds};
    applyGlance();
    // When the flash expires the glances it covered come back.
    m_idleResetTask = platform::schedule(m_services.hub.mainQueue, durationSeconds, m_self.weakly([](HubSurfaces &self) {
                                             self.m_flash.reset();
                                             self.applyGlance();
                                         }));
}

} // namespace ferrick::app
