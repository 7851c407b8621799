#pragma once

#include "FerrickApp/shell/FeatureAssembly.h"
#include "FerrickApp/shell/ShellGlance.h"

#include "FerrickCore/GlancePolicy.h"
#include "FerrickCore/GlanceState.h"
#include "FerrickCore/HubContent.h"
#include "FerrickCore/HubSurfaceID.h"
#include "FerrickCore/WeakSelf.h"
#include "FerrickCoreTypes/Signal.h"
#include "FerrickHub/DeferredReleases.h"
#include "FerrickHub/GlanceTapAction.h"
#include "FerrickHub/HubSurfaceInteractive.h"
#include "Platform/MainQueue.h"

#include <QList>
#include <QMap>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMenu;

namespace ferrick::core {
class VersionBannerSettings;
}
namespace ferrick::design {
class AccentStore;
}
namespace ferrick::hub {
class BubbleSurface;
class FullScreenVisibilitySettings;
class HubExpansionController;
class HubOpenSettings;
class HubSurfacePreferenceSettings;
class ModuleAvailabilityStore;
class MountableHubSurface;
class NotchSurface;
class NotchSwipeGestureSettings;
class ScreenSelectionSettings;
} // namespace ferrick::hub

namespace ferrick::app {

struct MountedSurface;

/// The hub's surfaces: the primary one (the notch surface or the bubble) and
/// a peer on each further display the person chose, their promotion, the
/// panel's opening and closing, and the compact line (glances, flashes and
/// the version banner). It offers its launch and teardown steps like a
/// feature assembly; the delegate places them in its order. Main thread only.
class HubSurfaces final
{
public:
    /// The settings the surfaces read, kept by the delegate.
    struct Settings {
        hub::HubSurfacePreferenceSettings &surfacePreference;
        hub::ScreenSelectionSettings &screenSelection;
        core::VersionBannerSettings &versionBanner;
        hub::ModuleAvailabilityStore &moduleAvailability;
        std::shared_ptr<hub::FullScreenVisibilitySettings> fullScreenVisibility;
        std::shared_ptr<hub::HubOpenSettings> hubOpen;
        std::shared_ptr<hub::NotchSwipeGestureSettings> swipeGesture;
        std::shared_ptr<design::AccentStore> accentStore;
    };

    /// `features` are asked about each surface made, change of the primary
    /// surface, click, opening and closing of the panel, in list order; the
    /// list outlives this holder.
    HubSurfaces(AppServices &services, Settings settings,
                const std::vector<std::unique_ptr<FeatureAssembly>> &features);
    ~HubSurfaces();
    HubSurfaces(const HubSurfaces &) = delete;
    HubSurfaces &operator=(const HubSurfaces &) = delete;

    /// "surface kind", "display choice", "primary surface", "anchor content",
    /// "display reconciliation", "screen changes", "version banner".
    std::vector<FeatureStep> launchSteps();
    /// "hub windows" (every surface closed for the quit), "screen changes",
    /// "peer surfaces", "flash clear", "anchor content".
    std::vector<FeatureStep> teardownSteps();

    /// What every surface made from now on shows when expanded.
    void setContentProvider(hub::ExpandedContentProvider provider) { m_contentProvider = std::move(provider); }
    /// Where a secondary click on a surface asks for the status menu.
    void setOnContextMenu(std::function<void(int x, int y, QWidget *window)> handler)
    {
        m_onContextMenu = std::move(handler);
    }
    /// The status menu the edge tab's own menu carries as well (null: none, while a tray shows it).
    void setStripStatusMenu(std::function<QMenu *()> menu) { m_stripStatusMenu = std::move(menu); }

    /// The kind of the primary surface, fixed for the process.
    core::HubSurfaceID activeSurfaceKind() const { return m_activeSurfaceKind; }
    /// Whether the main display had a notch when Ondrel started.
    bool launchHasNotch() const { return m_launchHasNotch; }

    // Surfaces per display.
    void reconcileSurfaces();
    QList<int> currentMountedScreenIDs();
    void promote(int screenID, std::shared_ptr<MountedSurface> surface);
    void promoteToCursorScreenForHotkeyOpen();
    /// The primary surface when it is the notch surface.
    hub::NotchSurface *primarySurface() const;
    /// The primary surface when it is the bubble.
    hub::BubbleSurface *primaryBubble() const;
    hub::MountableHubSurface *primaryHubSurface() const;
    std::optional<int> primaryScreenID() const { return m_primaryScreenID; }
    QList<int> peerScreenIDs() const { return m_peerSurfaces.keys(); }
    hub::NotchSurface *peerSurface(int screenID) const;
    hub::MountableHubSurface *peerHubSurface(int screenID) const;
    /// The primary surface, sharing ownership with its hover scheduler; null without one.
    std::shared_ptr<hub::MountableHubSurface> sharedPrimarySurface();
    /// Every mounted surface: the peers, then the primary one.
    std::vector<hub::MountableHubSurface *> surfaces() const;
    /// Replaces the text of the anchor content the primary surface shows.
    void showOnAnchor(const QString &text);
    /// While the shelf is active a click elsewhere must not close the panel.
    void setClickAwayDismissSuppressed(bool suppressed);

    // The panel.
    bool panelIsOpen() const;
    /// A click on a surface (or Show Ondrel): the features hear of it, then the panel toggles.
    void handleNotchClick();
    void togglePanel();
    void openPanel();
    /// Opens the panel unless it is open (on the display under the pointer when every display has a surface).
    void presentPanel();
    void dismissPanel(PanelDismissal why = PanelDismissal::FromOndrel);

    // The compact line.
    core::GlanceState &glanceState() { return m_glanceState; }
    void applyGlance();
    /// Shows `text` ahead of every glance line for `durationSeconds` while the
    /// primary surface is visible; a newer flash replaces it.
    void flashWithText(const QString &text, double durationSeconds);
    /// Flashes `text` for five seconds as a glance that runs `action` when
    /// tapped; a later offer replaces it.
    void flashWithTapAction(const QString &text, std::function<void()> action);
    /// A tap on the primary surface's glance: runs the pending tap action when
    /// the glance shown is its text (true); otherwise nothing (false).
    bool handleGlanceTap();

    /// The delegate is being destroyed: the peers and the expansion go first,
    /// then (after the features let go of them) the primary surface.
    void releasePeers();
    void releasePrimary();

private:
    void chooseSurfaceKind();
    void resolveDisplayChoice();
    void createPrimarySurface();
    void presentAnchorContent();
    void startDisplayReconciliation();
    void observeScreenChanges();
    void flashVersionBanner();
    void dismissAnchorContent();

    core::HubSurfaceID kindForScreen(std::optional<int> screenID) const;
    std::shared_ptr<MountedSurface> makeSurface(std::optional<int> screenID, core::HubSurfaceID kind);
    void wireSurface(const std::shared_ptr<MountedSurface> &mounted, std::optional<int> screenID);
    /// Lets go of a dropped surface on a later turn of the main queue.
    void releaseLater(std::shared_ptr<MountedSurface> surface);
    /// Tells the features that the primary surface is another one (or none).
    void announcePrimaryChange();

    AppServices &m_services;
    Settings m_settings;
    const std::vector<std::unique_ptr<FeatureAssembly>> &m_features;
    core::WeakSelf<HubSurfaces> m_self;

    hub::ExpandedContentProvider m_contentProvider;
    std::function<void(int, int, QWidget *)> m_onContextMenu;
    std::function<QMenu *()> m_stripStatusMenu;
    core::HubSurfaceID m_activeSurfaceKind = core::HubSurfaceID::Notch;
    bool m_launchHasNotch = false;
    std::optional<int> m_launchScreenID;
    std::shared_ptr<MountedSurface> m_primary;
    std::unique_ptr<hub::HubExpansionController> m_expansionController;
    QMap<int, std::shared_ptr<MountedSurface>> m_peerSurfaces;
    std::optional<int> m_primaryScreenID;
    std::optional<core::HubContent> m_hubAnchorContent;
    std::optional<core::HubContentID> m_anchorContentID;
    core::Subscription m_screenParametersObserver;

    core::GlanceState m_glanceState;
    core::GlancePolicy m_glancePolicy{3.0, 1.5, 1.5};
    std::optional<GlanceFlash> m_flash;
    /// The recording line was among the glance lines when the glance was last applied.
    bool m_recordingShown = false;
    /// The glance text the primary surface shows now, as last decided.
    std::optional<QString> m_shownGlance;
    hub::GlanceTapAction m_glanceTapAction;
    platform::ScheduledTask m_idleResetTask;
    /// Dropped surfaces, let go of on the queue's next turn or at the quit's first step.
    hub::DeferredReleases m_dropped;
};

} // namespace ferrick::app
