#pragma once

#include "FerrickCoreTypes/Signal.h"
#include "FerrickPermissions/PermissionSurface.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace ferrick::design {
class AccentStore;
}
namespace ferrick::platform {
class SystemAccentColor;
}
namespace ferrick::permissions {
class PermissionCoordinator;
}

namespace ferrick::app {

/// The one window in which Ondrel explains a privacy grant: it shows the
/// coordinator's current surface with its explanation view, sends the
/// person's answers back to the coordinator, and hides while a request is
/// running or nothing is to be explained. Closing the window dismisses the
/// explanation; the window is only hidden, never destroyed. It follows the
/// coordinator's changes shortly after they happen (a posted render that
/// reads the latest state). Main thread only.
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

    PermissionHostWindow(permissions::PermissionCoordinator &coordinator, Actions actions,
                         design::AccentStore &accentStore, platform::SystemAccentColor *systemAccent,
                         QWidget *parent = nullptr);
    ~PermissionHostWindow() override;

    /// Brings the window in line with the coordinator now.
    void render();
    /// Told the visible explanation after every render that chose one (none
    /// when nothing is visible), changed or not.
    std::function<void(const std::optional<permissions::PermissionSurface> &)> onVisibleSurfaceChanged;

    /// The explanation on screen (null when none).
    QWidget *content() const { return m_content; }
    /// The title for a surface ("Ondrel" for none).
    static QString titleFor(const std::optional<permissions::PermissionSurface> &surface);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QWidget *makeContent(const permissions::PermissionSurface &surface);
    void scheduleRender();
    void showWindow();

    permissions::PermissionCoordinator &m_coordinator;
    Actions m_actions;
    QPointer<QWidget> m_content;
    std::optional<permissions::PermissionSurface> m_shownSurface;
    bool m_renderPending = false;
    core::Subscription m_subscription;
};

} // namespace ferrick::app
