#pragma once

#include "FerrickCoreTypes/Signal.h"
#include "FerrickPermissions/PermissionSurface.h"
#include "FerrickPermissions/WelcomeWindowPlaceStore.h"
#include "FerrickWelcome/WelcomeCopy.h"
#include "FerrickWelcome/WelcomeModelSetup.h"
#include "FerrickWelcome/WelcomeProbeModel.h"
#include "FerrickWelcome/WelcomeSetupModel.h"
#include "FerrickWelcome/WelcomeShortcutSetup.h"
#include "FerrickWelcomeViews/WelcomeAppIcon.h"
#include "FerrickCore/HubSurfaceID.h"
#include "FerrickHub/HubModule.h"
#include "FerrickSettings/ShortcutRecorderSetup.h"

#include <QPointer>
#include <QPropertyAnimation>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace ferrick::design {
class AccentStore;
}
namespace ferrick::platform {
class ScreenService;
class SystemAccentColor;
} // namespace ferrick::platform
namespace ferrick::permissions {
class PermissionCoordinator;
class WelcomeWindowPlacer;
} // namespace ferrick::permissions
namespace ferrick::hub {
class ModuleAvailabilityStore;
}
namespace ferrick::welcome {
class WelcomeView;
}

namespace ferrick::app {

/// The one window in which Ondrel talks about privacy grants: the first-run
/// welcome while it is due (once the shell gave the welcome's inputs), else
/// the coordinator's current surface with its explanation view. It sends the
/// person's answers back to the coordinator, stores what the welcome reports
/// (its step, completion, dismissals), places the welcome window (centred;
/// aside in a corner on the try-it pages; where the person put it), and
/// hides while a request is running or nothing is to be shown. Closing the
/// window dismisses what it shows; the window is only hidden, never
/// destroyed. It follows the coordinator's changes shortly after they happen
/// (a posted render that reads the latest state). Main thread only.
class PermissionHostWindow final : public QWidget
{
    Q_OBJECT

public:
    struct Actions {
        /// Opens Ondrel's permission settings at the kind's row.
        std::function<void(permissions::PermissionKind)> openSettings;
        /// Ends Ondrel in an orderly way.
        std::function<void()> quit;
    };

    /// What the welcome needs; given once by the shell's welcome step.
    struct Welcome {
        std::optional<welcome::WelcomeShortcutSetup> shortcut;
        std::optional<welcome::WelcomeModelSetup> modelSetup;
        /// Required; must outlive the window.
        hub::ModuleAvailabilityStore *moduleAvailability = nullptr;
        std::shared_ptr<welcome::WelcomeSetupHolder> setupHolder;
        std::shared_ptr<welcome::WelcomeProbeModel> probes;
        /// Where the person put the welcome window.
        std::optional<permissions::WelcomeWindowPlaceStore> placeStore;
        /// The room windows may use on each screen (docks left out); the
        /// desktop's work area when absent. Must outlive the window.
        const platform::ScreenService *screens = nullptr;
        settings::HotkeyRecorderServices recorderServices;
        std::function<bool()> dictationTakesEscape;
        std::function<void(const QString &)> copyPlainText;
        /// The primary hub surface (the notch when empty).
        std::function<core::HubSurfaceID()> surface;
        /// Where the welcome's last page says Ondrel's menu is found (the
        /// menu bar's sentence when empty).
        std::function<QString()> statusMenuWhereabouts;
        /// The printed shortcuts (the defaults when empty).
        std::function<welcome::WelcomeShortcutLabels()> shortcutLabels;
        /// The printed form of the fixed window switcher binding.
        std::function<QString()> fixedSwitcherLabel;
        /// Whether a Dock previews choice is stored (true when empty).
        std::function<bool()> dockPreferenceIsStored;
        std::function<void()> turnDockPreviewsOn;
        std::function<bool()> reduceMotion;
        /// The icon (empty: the application folder's, else the seal).
        std::function<welcome::WelcomeAppIcon::Resolved()> appIcon;
        /// Told after the welcome came on screen, after each stored step
        /// change, and after it left the screen.
        std::function<void()> onWelcomeChanged;
    };

    PermissionHostWindow(permissions::PermissionCoordinator &coordinator, Actions actions,
                         design::AccentStore &accentStore, platform::SystemAccentColor *systemAccent,
                         QWidget *parent = nullptr);
    ~PermissionHostWindow() override;

    /// Gives the welcome its inputs; before this, no welcome shows.
    void setWelcome(Welcome welcome);
    bool hasWelcome() const { return m_welcome.has_value(); }
    /// Resets the welcome's progress and shows it again from its first page.
    void showWelcomeAgain();
    /// The welcome's page changed to `step`: stores it, places the window,
    /// and switches Dock previews on once past the modules page when the
    /// person never chose.
    void welcomeStepChanged(int step);
    bool showsWelcome() const { return m_welcomeOnScreen; }
    /// The welcome on screen (null when none).
    welcome::WelcomeView *welcomeView() const;
    const std::optional<welcome::WelcomeDockPreviews> &dockPreviewsOfThisShowing() const { return m_dockPreviews; }

    /// Brings the window in line with the coordinator now.
    void render();
    /// Told the visible explanation after every render that chose one (none
    /// when nothing is visible), changed or not.
    std::function<void(const std::optional<permissions::PermissionSurface> &)> onVisibleSurfaceChanged;

    /// The stacking level: 3 while the welcome is due, else 28 (both keep
    /// the window above ordinary windows; the hub's panels stack between).
    int level() const { return m_level; }

    /// The explanation on screen (null when none).
    QWidget *content() const { return m_content; }
    /// The title for a surface ("Ondrel" for none).
    static QString titleFor(const std::optional<permissions::PermissionSurface> &surface);

protected:
    void closeEvent(QCloseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    /// The window moves by its background: a drag that starts where no
    /// control takes the press moves it as its title bar does.
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QWidget *makeContent(const permissions::PermissionSurface &surface);
    QWidget *makeWelcome();
    void setContent(QWidget *content);
    void scheduleRender();
    void showWindow();
    void hideWindow();
    void placeWelcomeWindow(int step, bool animated);
    void tellWelcomeChanged();
    void setLevel(int level);
    hub::HubModuleSet enabledModules() const;

    permissions::PermissionCoordinator &m_coordinator;
    Actions m_actions;
    QPointer<QWidget> m_content;
    std::optional<permissions::PermissionSurface> m_shownSurface;
    bool m_renderPending = false;
    core::Subscription m_subscription;
    std::optional<Welcome> m_welcome;
    std::unique_ptr<permissions::WelcomeWindowPlacer> m_placer;
    bool m_welcomeOnScreen = false;
    int m_level = 0;
    /// Placed before the window manager framed it: place again once framed.
    bool m_placeOnceFramed = false;
    /// Where a press on the background was, in global coordinates, until the
    /// button is let go, and where the drag last moved the window from.
    std::optional<QPoint> m_backgroundPress;
    QPoint m_dragPointer;
    /// The drag has gone past the platform's distance: the window follows the pointer.
    bool m_dragging = false;
    /// The slide to the corner while it runs.
    QPointer<QPropertyAnimation> m_slide;
    std::optional<welcome::WelcomeDockPreviews> m_dockPreviews;
    /// What the last render saw: a posted render with nothing new is dropped.
    struct Seen {
        std::optional<permissions::PermissionSurface> surface;
        bool awaiting = false;
        bool welcomeDue = false;
        bool operator==(const Seen &) const = default;
    };
    std::optional<Seen> m_seen;
};

} // namespace ferrick::app
