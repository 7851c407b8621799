/*
 * Carries the logic of a hub surface that is hidden, compact or expanded: its state changes, its
 * standing beside full-screen windows and the dismissal of its expanded panel. Content calls and
 * transition() settle the state and then hand over to applyState(). Outside clicks, activations of
 * other applications and a loss of key focus pass through passesDismissalCheck() and end in
 * onResignKeyDismiss. That check fails until expandedPanelShown() has run, which also records the
 * opening time used to tell older events apart. Callbacks reach the surface through a weak
 * reference to m_alive, so one that comes late finds nothing to act on.
 */
#include "FerrickHub/MountableHubSurface.h"

#include "FerrickHub/FullScreenVisibilitySettings.h"
#include "FerrickHub/PanelResignKeyDelegate.h"
#include "FerrickHub/ThemeWindowAppearance.h"

#include "FerrickCore/FKWindowLevel.h"
#include "FerrickCoreTypes/ServerTime.h"
#include "FerrickDesign/AccentHouse.h"
#include "FerrickDesign/AccentStore.h"

#include "Platform/FrontApplicationObserver.h"
#include "Platform/FullScreenWindowObserver.h"
#include "Platform/GlobalEventMonitor.h"
#include "Platform/LocalEventMonitor.h"
#include "Platform/Logger.h"
#include "Platform/PanelWindow.h"
#include "Platform/ScreenService.h"

#include <algorithm>

namespace ferrick::hub {

using core::HubPresentationState;

MountableHubSurface::MountableHubSurface(HubPlatformServices services, const platform::Logger &log)
    : m_services(services)
    , m_laterReleases(services.mainQueue)
    , m_log(log)
    , m_alive(std::make_shared<MountableHubSurface *>(this))
    , m_fullScreenVisibility(std::make_shared<FullScreenVisibilitySettings>(services.defaults))
    , m_accentStore(std::make_shared<design::AccentStore>(services.defaults, true))
{
    listenToFullScreen();
    // This service is optional; without it fullScreenWindowBeside() reports no window.
    if (services.fullScreenWindows)
        m_fullScreenWindowListener = services.fullScreenWindows->observeChanges([this] { applyCollectionBehavior(); });
}

// Clears the pointer behind m_alive first, so a callback that arrives during the teardown gets
// null and returns.
MountableHubSurface::~MountableHubSurface()
{
    *m_alive = nullptr;
    removeDismissDetection();
    detachPanel();
}

// Closes the surface for good: once m_closed is set, transition() returns at once, so a later
// present() cannot bring it out of Hidden. The state is written directly because transition()
// would go through applyState().
void MountableHubSurface::closeForQuit()
{
    if (m_closed)
        return;
    m_closed = true;
    m_state = HubPresentationState::Hidden;
    m_expandedContentActive = false;
    m_isShowingExpandedPanel = false;
    releaseWindows();
    // Comes after releaseWindows(), so that releases put off by it are carried out now too.
    m_laterReleases.releaseNow();
}

// A repeated state, or any request after closing, does nothing. A refused expansion is counted and
// logged and leaves the state as it was.
void MountableHubSurface::transition(HubPresentationState to)
{
    if (to == m_state || m_closed)
        return;
    if (to == HubPresentationState::Expanded && !m_provider) {
        ++m_refusedExpansions;
        m_log.error(QStringLiteral(
            "refused to expand: there is no expanded-content provider, so the panel would have nothing in it"));
        return;
    }
    m_log.notice(QStringLiteral("surface: %1 → %2").arg(core::rawValue(m_state), core::rawValue(to)));
    // Set before applyState(), because frameOnScreen() and the dismissal check answer from this
    // field.
    m_state = to;
    applyState();
}

void MountableHubSurface::present(const core::HubContent &content)
{
    m_contentMap.present(content);
    // New content brings a hidden surface to Compact; an expanded one stays expanded and is just
    // laid out again.
    if (m_state == HubPresentationState::Hidden)
        transition(HubPresentationState::Compact);
    else
        applyState();
}

void MountableHubSurface::dismiss(const core::HubContentID &id)
{
    m_contentMap.dismiss(id);
    // Removing one of two items redraws with the other. Removing the last hides the surface, from
    // Expanded as well.
    if (!m_contentMap.isEmpty())
        applyState();
    else
        transition(HubPresentationState::Hidden);
}

void MountableHubSurface::update(const core::HubContentID &id, const core::HubContentMutation &mutation)
{
    if (!m_contentMap.update(id, mutation))
        return;
    applyState();
}

void MountableHubSurface::setExpandedContentActive(bool active)
{
    if (m_expandedContentActive == active)
        return;
    m_expandedContentActive = active;
    // In the other states the flag is just remembered, as there is no expanded panel to redraw.
    if (m_state == HubPresentationState::Expanded)
        applyState();
}

std::optional<core::Rect> MountableHubSurface::frameOnScreen() const
{
    switch (m_state) {
    case HubPresentationState::Expanded:
        return expandedBounds();
    case HubPresentationState::Compact:
        return m_glance ? compactGlanceBounds() : compactBounds();
    case HubPresentationState::Hidden:
        break;
    }
    return std::nullopt;
}

void MountableHubSurface::setCompactGlanceText(std::optional<QString> text)
{
    if (m_glance == text)
        return;
    m_glance = std::move(text);
    // Whether a glance exists is an input to the full-screen rule, so the rule is applied in every
    // state, while the new layout below is needed in Compact alone.
    applyCollectionBehavior();
    if (m_state == HubPresentationState::Compact) {
        // A new glance re-lays the compact form; the expanded content stays as chosen.
        const bool wasActive = m_expandedContentActive;
        applyState();
        m_expandedContentActive = wasActive;
    }
}

void MountableHubSurface::setCompactGlanceIsAmbient(bool ambient)
{
    if (m_glanceIsAmbient == ambient)
        return;
    m_glanceIsAmbient = ambient;
    applyCollectionBehavior();
}

// The settings must not be null, as they are read right away. The subscription is renewed before
// the rule is applied, so the surface then follows the new object and not the old one.
void MountableHubSurface::setFullScreenVisibility(std::shared_ptr<FullScreenVisibilitySettings> settings)
{
    m_fullScreenVisibility = std::move(settings);
    listenToFullScreen();
    applyCollectionBehavior();
}

void MountableHubSurface::listenToFullScreen()
{
    // Each surface keeps its own subscription: sharing the settings object
    // with other surfaces never silences this one.
    m_fullScreenListener = m_fullScreenVisibility->observe([this] { applyCollectionBehavior(); });
}

int MountableHubSurface::currentCollectionBehavior() const
{
    // A glance counts as active when it has been set and is not ambient. An ambient glance is
    // treated here just like no glance.
    const bool hasActiveGlance = m_glance.has_value() && !m_glanceIsAmbient;
    return FullScreenVisibilityPolicy::collectionBehavior(m_fullScreenVisibility->hidesInFullScreenApps(),
                                                          hasActiveGlance);
}

std::optional<platform::FullScreenWindow> MountableHubSurface::fullScreenWindowBeside() const
{
    const platform::PanelWindow *panel = window();
    return panel ? fullScreenWindowBeside(*panel) : std::nullopt;
}

// Returns the active full-screen window if it is on the panel's display, and nothing otherwise.
// The display is the one that contains the panel's centre: with screens at x 0 to 1920 and 1920 to
// 3840, a panel from 1800 to 2200 has its centre at 2000 and belongs to the second.
std::optional<platform::FullScreenWindow>
MountableHubSurface::fullScreenWindowBeside(const platform::PanelWindow &panel) const
{
    if (!m_services.fullScreenWindows)
        return std::nullopt;
    const std::optional<platform::FullScreenWindow> front = m_services.fullScreenWindows->activeFullScreenWindow();
    // Without a display number the window cannot be matched to a screen.
    if (!front || !front->displayNumber)
        return std::nullopt;
    const core::Point centre = panel.frame().center();
    for (const platform::ScreenInfo &screen : m_services.screens.screens()) {
        // The first screen that holds the centre settles the answer, whether or not it matches.
        if (screen.frame.contains(centre))
            return screen.displayNumber == *front->displayNumber ? front : std::nullopt;
    }
    return std::nullopt;
}

// With no window there is nothing to do yet; attachPanel() applies the rule when one arrives.
void MountableHubSurface::applyCollectionBehavior()
{
    if (platform::PanelWindow *panel = window())
        applyFullScreenRule(*panel);
}

// Sets the behaviour, works out the standing beside a full-screen window and puts it into effect.
// A caller may pass a behaviour to be used in place of the current one.
void MountableHubSurface::applyFullScreenRule(platform::PanelWindow &panel, std::optional<int> chosenBehavior)
{
    using FullScreenVisibilityPolicy::Standing;
    const int behavior = chosenBehavior.value_or(currentCollectionBehavior());
    panel.setCollectionBehavior(behavior);
    const std::optional<platform::FullScreenWindow> front = fullScreenWindowBeside(panel);
    const Standing standing = FullScreenVisibilityPolicy::standing(behavior, front.has_value());
    const bool hidden = standing == Standing::Hidden;
    // Compared before the panel is updated, so the log gets a line when the panel's hiding changes
    // and not on every call.
    if (hidden != panel.isHiddenBesideFullScreen())
        m_log.notice(hidden ? QStringLiteral("a full-screen window is in front on this display — hiding")
                            : QStringLiteral("showing again beside full-screen windows"));
    panel.setHiddenBesideFullScreen(hidden);
    // Reading front here relies on standing() giving KeptAbove only when a full-screen window was
    // found. Other standings pass 0 in place of a window.
    panel.keepAbove(standing == Standing::KeptAbove ? front->window : 0);
}

// MARK: Panel

void MountableHubSurface::attachPanel(platform::PanelWindow &panel)
{
    m_appearanceBinding.push_back(ThemeWindowAppearance::bind(panel, *m_accentStore));
    // The handlers hold a weak reference instead of this, since the panel or the queue may call
    // them after the surface is gone.
    std::weak_ptr<MountableHubSurface *> weak = m_alive;
    const auto alive = [weak]() -> MountableHubSurface * {
        const auto self = weak.lock();
        return self ? *self : nullptr;
    };
    panel.onCancel = [alive] {
        MountableHubSurface *self = alive();
        if (self && self->m_expandedContentActive && self->onEscape)
            self->onEscape();
    };
    panel.setLevel(core::FKWindowLevel::hub);
    // Uses the panel passed in, so the rule takes effect even if window() does not return it yet.
    applyFullScreenRule(panel);
    panel.setIgnoresMouseEvents(false);
    panel.setTitle(QStringLiteral("Ondrel"));
    m_windowDelegate = std::make_unique<PanelResignKeyDelegate>(m_services.mainQueue, [alive] {
        MountableHubSurface *self = alive();
        // The check is made when the callback runs, so it judges the state of that moment and not
        // the one at attachment.
        if (self && self->passesDismissalCheck() && self->onResignKeyDismiss)
            self->onResignKeyDismiss();
    });
    m_windowDelegate->attach(panel);
}

void MountableHubSurface::detachPanel()
{
    // Null when no panel was attached or it was detached before, so the destructor can call this
    // in any state.
    if (m_windowDelegate)
        m_windowDelegate->detach();
    m_windowDelegate.reset();
    m_appearanceBinding.clear();
}

void MountableHubSurface::addAccentHouse(QWidget *host) const
{
    // The house follows the shared desktop accent reader, so a colour that
    // arrives after the window exists still reaches the panel.
    if (m_services.systemAccent)
        new design::AccentHouse(host, *m_accentStore, *m_services.systemAccent, false);
    else
        new design::AccentHouse(host, *m_accentStore, {}, false);
}

// MARK: Dismissal

void MountableHubSurface::installDismissDetection()
{
    std::weak_ptr<MountableHubSurface *> weak = m_alive;
    const auto alive = [weak]() -> MountableHubSurface * {
        const auto self = weak.lock();
        return self ? *self : nullptr;
    };
    // Each of the three observers is installed only while inactive, so a repeated call does not
    // double the callbacks.
    if (!m_clickAwayMonitor.isActive()) {
        m_clickAwayMonitor = m_services.globalEvents.observeMouseDown([alive](const platform::GlobalMouseEvent &e) {
            MountableHubSurface *self = alive();
            if (!self)
                return;
            const platform::PanelWindow *panel = self->window();
            // Without a window there is no frame to compare with, so a click at any point counts
            // as outside.
            if (!self->shouldDismissOnClick(e.location, panel ? std::optional(panel->frame()) : std::nullopt))
                return;
            if (self->cameBeforeOpening(e.serverTime)) {
                self->m_log.notice(QStringLiteral("a click outside the panel from before it opened — kept open"));
                return;
            }
            self->m_log.notice(
                QStringLiteral("click outside the panel — dismissing; the window never resigns key on its own"));
            if (self->onResignKeyDismiss)
                self->onResignKeyDismiss();
        });
    }
    if (!m_activationObserver.isActive()) {
        m_activationObserver = m_services.frontApplication.observeTimedActivation(
            [alive](const platform::FrontActivation &activation) {
            MountableHubSurface *self = alive();
            if (!self)
                return;
            // Done ahead of the dismissal test, which returns early for the own process and would
            // leave the wait running.
            if (activation.pid == self->m_services.ownProcessId)
                self->endOwnActivationWait();
            if (!self->shouldDismissOnActivation(activation.pid))
                return;
            if (self->cameBeforeOpening(activation.serverTime)) {
                self->m_log.notice(
                    QStringLiteral("another application became active before the panel opened — kept open"));
                return;
            }
            // Until the panel's own activation arrives, another application's is noted and not
            // acted on. ownActivationWaitLapsed() decides about it later.
            if (self->m_awaitingOwnActivation) {
                self->m_heldBackActivation = true;
                self->m_log.notice(QStringLiteral(
                    "another application became active before the panel was named active — kept open"));
                return;
            }
            self->m_log.notice(QStringLiteral(
                "another application became active — dismissing; the window never resigns key on its own"));
            if (self->onResignKeyDismiss)
                self->onResignKeyDismiss();
        });
    }
    if (!m_menuObserver.isActive()) {
        m_menuObserver = m_services.localEvents.observeMenuTracking([alive](bool began) {
            // Counts nested menus: began, began, ended leaves 1, and dismissal stays blocked until
            // the second end. An end without a beginning stays at 0, so a stray one cannot upset
            // the count.
            if (MountableHubSurface *self = alive())
                self->m_menuTrackingDepth = began ? self->m_menuTrackingDepth + 1
                                                  : std::max(0, self->m_menuTrackingDepth - 1);
        });
    }
}

void MountableHubSurface::removeDismissDetection()
{
    m_clickAwayMonitor.reset();
    m_activationObserver.reset();
    m_menuObserver.reset();
}

// Dismissal needs the expanded state with active content and a panel reported as shown, and is
// held off while it is suppressed or a menu is open.
bool MountableHubSurface::passesDismissalCheck() const
{
    return m_state == HubPresentationState::Expanded && m_expandedContentActive && m_isShowingExpandedPanel
        && !m_clickAwayDismissSuppressed && m_menuTrackingDepth == 0;
}

// Must run once the expanded panel is on screen, as the dismissal check fails before it. The wait
// of an earlier showing is ended first, so its flags and timer cannot affect this one.
void MountableHubSurface::expandedPanelShown()
{
    m_isShowingExpandedPanel = true;
    // Without a server time the opening is unknown, and cameBeforeOpening() then treats no event
    // as early.
    m_openedAt = m_services.serverTime ? m_services.serverTime() : std::nullopt;
    endOwnActivationWait();
    if (platform::PanelWindow *panel = window()) {
        panel->setAcceptsKeyboard(true);
        m_awaitingOwnActivation = panel->makeKeyWindow();
    }
    // No key window was asked for successfully, so there is no activation to wait for and other
    // applications' activations count at once.
    if (!m_awaitingOwnActivation)
        return;
    std::weak_ptr<MountableHubSurface *> weak = m_alive;
    m_ownActivationWait = platform::schedule(m_services.mainQueue, ownActivationWaitSeconds, [weak] {
        if (const auto self = weak.lock(); self && *self)
            (*self)->ownActivationWaitLapsed();
    });
}

void MountableHubSurface::endOwnActivationWait()
{
    m_awaitingOwnActivation = false;
    m_heldBackActivation = false;
    m_ownActivationWait.reset();
}

void MountableHubSurface::ownActivationWaitLapsed()
{
    // Read before endOwnActivationWait(), which clears it.
    const bool heldBack = m_heldBackActivation;
    endOwnActivationWait();
    const platform::PanelWindow *panel = window();
    // Dismisses for the noted activation only if the panel could still be dismissed and has not
    // become key in the meantime. A missing window counts as not key.
    if (!heldBack || !passesDismissalCheck() || (panel && panel->isKeyWindow()))
        return;
    m_log.notice(QStringLiteral("the window manager never named the panel active and another application is — "
                                "dismissing"));
    if (onResignKeyDismiss)
        onResignKeyDismiss();
}

// Tells events that happened before the panel opened but were delivered after it. If the panel
// opened at 5000, a click stamped 4990 is early. A stamp of 0 is taken as no time at all, so such
// an event is not held to be early.
bool MountableHubSurface::cameBeforeOpening(std::uint32_t serverTime) const
{
    return serverTime != 0 && m_openedAt && core::serverTimeIsBefore(serverTime, *m_openedAt);
}

bool MountableHubSurface::shouldDismissOnClick(core::Point point, const std::optional<core::Rect> &panelFrame) const
{
    return passesDismissalCheck() && (!panelFrame || !panelFrame->contains(point));
}

// The surface's own process becoming active is no reason to close its panel.
bool MountableHubSurface::shouldDismissOnActivation(qint64 pid) const
{
    return passesDismissalCheck() && pid != m_services.ownProcessId;
}

} // namespace ferrick::hub
