#pragma once

#include "FerrickHub/DeferredReleases.h"
#include "FerrickHub/HubPlatformServices.h"
#include "FerrickHub/HubSurfaceInteractive.h"

#include "FerrickCore/HubContentMap.h"
#include "FerrickCore/HubSurface.h"
#include "FerrickCoreTypes/Signal.h"
#include "Platform/MainQueue.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace ferrick::platform {
struct FullScreenWindow;
class Logger;
class PanelWindow;
} // namespace ferrick::platform

namespace ferrick::design {
class AccentStore;
}

namespace ferrick::hub {

class FullScreenVisibilitySettings;
class PanelResignKeyDelegate;

/// A hub surface as the shell holds it: the presentation contract and the
/// interaction contract together, whatever the kind (notch or bubble).
///
/// Keeps what every kind shares: the presented content, the presentation
/// state (expanding needs an expanded-content provider; a refusal is counted
/// and logged), the interaction flags, the compact glance, the full-screen
/// visibility rule, the dismissal of the expanded panel (a click outside it,
/// another application becoming active, the panel losing key status; never
/// while a menu is open) and the panel's common setup and look. A
/// change that shows differently calls `applyState()`, which the kind
/// implements by building, placing or tearing down its window. Main thread only.
class MountableHubSurface : public core::HubSurface, public HubSurfaceInteractive
{
public:
    ~MountableHubSurface() override;

    // HubSurface
    core::HubPresentationState presentationState() const override { return m_state; }
    void transition(core::HubPresentationState to) override;
    bool hasContent() const override { return !m_contentMap.isEmpty(); }
    /// The first content leaves the hidden state for the compact one.
    void present(const core::HubContent &content) override;
    /// The last content dismissed hides the surface.
    void dismiss(const core::HubContentID &id) override;
    /// Nothing happens for content the surface does not hold.
    void update(const core::HubContentID &id, const core::HubContentMutation &mutation) override;

    // HubSurfaceInteractive
    bool clickAwayDismissSuppressed() const override { return m_clickAwayDismissSuppressed; }
    void setClickAwayDismissSuppressed(bool suppressed) override { m_clickAwayDismissSuppressed = suppressed; }
    const ExpandedContentProvider &expandedContentProvider() const override { return m_provider; }
    void setExpandedContentProvider(ExpandedContentProvider provider) override { m_provider = std::move(provider); }
    bool expandedContentActive() const override { return m_expandedContentActive; }
    void setExpandedContentActive(bool active) override;
    std::optional<QString> compactGlanceText() const override { return m_glance; }
    void setCompactGlanceText(std::optional<QString> text) override;
    bool compactGlanceIsAmbient() const override { return m_glanceIsAmbient; }
    void setCompactGlanceIsAmbient(bool ambient) override;

    /// The frame the surface takes on screen now (screen coordinates): the
    /// expanded bounds while expanded; while compact the glance bounds when a
    /// glance line is set (an empty one too), else the compact bounds; none
    /// while hidden.
    std::optional<core::Rect> frameOnScreen() const;

    /// The full-screen rule; the surface makes its own until the shell hands
    /// it the one every surface shares.
    FullScreenVisibilitySettings &fullScreenVisibility() const { return *m_fullScreenVisibility; }
    /// Listens to the object (beside every other surface sharing it) and re-applies the collection behaviour.
    void setFullScreenVisibility(std::shared_ptr<FullScreenVisibilitySettings> settings);
    /// The appearance; the surface makes its own until the shell hands it the
    /// shared one (taken by windows built after the change).
    design::AccentStore &accentStore() const { return *m_accentStore; }
    void setAccentStore(std::shared_ptr<design::AccentStore> store) { m_accentStore = std::move(store); }
    /// The collection behaviour the rule gives now (81 or 337).
    int currentCollectionBehavior() const;
    /// The active full-screen window when it is on the display of the
    /// surface's window; none otherwise or without a window.
    std::optional<platform::FullScreenWindow> fullScreenWindowBeside() const;

    QList<core::HubContent> contents() const { return m_contentMap.contents(); }
    /// How many expansions were refused for want of a provider.
    int refusedExpansions() const { return m_refusedExpansions; }

    // Dismissal rules: only the expanded panel showing the provider's content
    // is dismissed, and not while click-away dismissal is suppressed or a menu
    // is open.
    // A click or an activation from before the panel opened (by the display
    // server's times) does not dismiss it either: the listeners report on
    // connections of their own, so such an event can arrive after the opening.
    // Nor does another program's activation reported while the window manager
    // has not yet named the panel, which asked to be active as it opened: the
    // window manager acts in order, so what it reports until then it did
    // before (its own times can be later than the opening when it lags).
    // That wait ends after `ownActivationWaitSeconds`, as a window manager
    // that refuses the request never names the panel: from then on another
    // program's activation closes it again, and one held back meanwhile
    // closes it at once unless the panel holds the keyboard after all.
    static constexpr double ownActivationWaitSeconds = 2.0;
    bool shouldDismissOnClick(core::Point point, const std::optional<core::Rect> &panelFrame) const;
    bool shouldDismissOnActivation(qint64 pid) const;
    bool isShowingExpandedPanel() const { return m_isShowingExpandedPanel; }
    int menuTrackingDepth() const { return m_menuTrackingDepth; }
    /// The surface's window while it shows; null otherwise.
    virtual platform::PanelWindow *window() const = 0;

    /// For the quit: hides the surface and lets go of every window it has at
    /// once, those waiting for a later release too, so the views in them end
    /// (and make their last writes) while every feature they use still
    /// exists. From then on the surface builds no window.
    void closeForQuit();
    bool isClosedForQuit() const { return m_closed; }

protected:
    /// `log` names the kind's area and must outlive the surface.
    MountableHubSurface(HubPlatformServices services, const platform::Logger &log);

    /// Shows the current state and content; does nothing once closed for the quit.
    virtual void applyState() = 0;
    /// Hides and lets go of (or hands to `m_laterReleases`) every window of the kind.
    virtual void releaseWindows() = 0;
    /// Gives the window, if any, the collection behaviour of the rule, and
    /// with it its standing toward a full-screen window on its display:
    /// hidden beside it (81) or kept above it (337).
    void applyCollectionBehavior();
    /// Gives `panel` `behavior` (the rule's when none) and the standing toward
    /// a full-screen window on its display that goes with it.
    void applyFullScreenRule(platform::PanelWindow &panel, std::optional<int> behavior = std::nullopt);
    /// Watches for clicks elsewhere, other applications and menus while the
    /// window exists; each trigger that passes the rules calls `onResignKeyDismiss`.
    void installDismissDetection();
    void removeDismissDetection();
    bool passesDismissalCheck() const;
    /// The expanded panel now shows: notes the display server's time of the
    /// opening and gives the window the keyboard.
    void expandedPanelShown();
    /// Sets up a new window as a hub panel: the theme's appearance, the hub's
    /// level, the collection behaviour, mouse events, the title, Escape
    /// (`onEscape` while the expanded content is active) and dismissal when
    /// it lastingly loses key status.
    void attachPanel(platform::PanelWindow &panel);
    /// Undoes attachPanel before the window goes.
    void detachPanel();
    /// Gives `host` the appearance of the accent store and the desktop's accent colour.
    void addAccentHouse(QWidget *host) const;

    HubPlatformServices m_services;
    core::HubPresentationState m_state = core::HubPresentationState::Hidden;
    core::HubContentMap m_contentMap;
    ExpandedContentProvider m_provider;
    bool m_expandedContentActive = false;
    bool m_clickAwayDismissSuppressed = false;
    std::optional<QString> m_glance;
    bool m_glanceIsAmbient = false;
    bool m_isShowingExpandedPanel = false;
    /// The display server's time when the expanded panel last opened.
    std::optional<std::uint32_t> m_openedAt;
    /// The panel asked to be active as it opened and the window manager has
    /// not yet named a window of this process active since.
    bool m_awaitingOwnActivation = false;
    /// Another program's activation was kept from closing the panel while it
    /// waited to be named active.
    bool m_heldBackActivation = false;
    /// Ends the wait to be named active: a window manager that refuses the
    /// request (focus-stealing prevention) never names the panel.
    platform::ScheduledTask m_ownActivationWait;
    int m_menuTrackingDepth = 0;
    bool m_closed = false;
    /// What is let go of after the current event: windows, controllers and
    /// overlays that may be inside their own handlers.
    DeferredReleases m_laterReleases;

private:
    void listenToFullScreen();
    /// Whether an event at `serverTime` (0: unknown) came before the expanded
    /// panel last opened.
    bool cameBeforeOpening(std::uint32_t serverTime) const;
    /// The window manager named a window of this process active, or the wait
    /// for it lapsed: activations are no longer held back.
    void endOwnActivationWait();
    void ownActivationWaitLapsed();
    std::optional<platform::FullScreenWindow> fullScreenWindowBeside(const platform::PanelWindow &panel) const;

    const platform::Logger &m_log;
    std::shared_ptr<MountableHubSurface *> m_alive;
    core::Subscription m_clickAwayMonitor;
    core::Subscription m_activationObserver;
    core::Subscription m_menuObserver;
    std::shared_ptr<FullScreenVisibilitySettings> m_fullScreenVisibility;
    core::Subscription m_fullScreenListener;
    core::Subscription m_fullScreenWindowListener;
    std::shared_ptr<design::AccentStore> m_accentStore;
    std::unique_ptr<PanelResignKeyDelegate> m_windowDelegate;
    std::vector<core::Subscription> m_appearanceBinding;
    int m_refusedExpansions = 0;
};

} // namespace ferrick::hub
