#pragma once

#include "FerrickHub/HubSurfacePreference.h"

#include "FerrickCore/HubSurfaceID.h"
#include "FerrickCoreTypes/Signal.h"
#include "Platform/MainQueue.h"

#include <QString>

#include <functional>

namespace ferrick::hub {

/// The two forms of the hub the user chooses between.
enum class PanelStyle { Notch, Bubble };

/// The user-facing choice between the notch panel and the bubble. The kind
/// of surface is fixed for the life of the process, so a choice that differs
/// from the running style takes a restart. Main thread only.
class PanelStyleSettings final
{
public:
    enum class RestartState { Idle, Restarting, Failed };

    struct Collaborators {
        /// Reads and writes the stored surface preference.
        std::function<HubSurfacePreference()> readPreference;
        std::function<void(HubSurfacePreference)> writePreference;
        /// Whether the main display has a notch now.
        std::function<bool()> screenHasNotchNow;
        /// Starts the relaunch of this process; false when it could not start.
        std::function<bool()> relaunch;
        /// Asks the application to quit.
        std::function<void()> terminate;
    };

    /// `launchedKind` is the surface this process runs with; the queue runs the survival check.
    PanelStyleSettings(Collaborators collaborators, bool launchHasPhysicalNotch, core::HubSurfaceID launchedKind,
                       platform::MainQueue &queue, double survivalTimeoutSeconds = 12);
    PanelStyleSettings(const PanelStyleSettings &) = delete;
    PanelStyleSettings &operator=(const PanelStyleSettings &) = delete;

    static QString displayName(PanelStyle style);

    PanelStyle launchedStyle() const { return m_launchedStyle; }
    /// The style the stored preference gives (auto resolves against the launch display).
    PanelStyle style() const;
    /// Stores the choice so that a choice equal to the hardware default stays
    /// auto; a new choice clears a failed restart.
    void select(PanelStyle style);
    bool needsRestart() const { return style() != m_launchedStyle; }
    RestartState restartState() const { return m_restartState; }
    /// Relaunches to apply the choice (nothing unless a restart is needed and
    /// none is under way). `reportFailure` runs when the relaunch cannot start
    /// or this process is still alive after the survival timeout.
    void restartNow(std::function<void()> reportFailure = {});

    [[nodiscard]] core::Subscription observe(std::function<void()> handler)
    {
        return m_changed.connect(std::move(handler));
    }

private:
    void setRestartState(RestartState state);

    Collaborators m_c;
    bool m_launchHasPhysicalNotch;
    PanelStyle m_launchedStyle;
    platform::MainQueue &m_queue;
    double m_survivalTimeoutSeconds;
    RestartState m_restartState = RestartState::Idle;
    platform::ScheduledTask m_survivalCheck;
    core::Signal<> m_changed;
};

/// The status menu's question before switching.
namespace PanelStyleMenuPrompt {
/// "Switch to Bubble?" or "Switch to Notch?".
QString message(PanelStyle style);
inline const QString informativeText = QStringLiteral("Restart Ondrel to switch.");
inline const QString restartButton = QStringLiteral("Restart now");
inline const QString laterButton = QStringLiteral("Later");
inline const QString failureMessage = QStringLiteral("Couldn't restart. Quit Ondrel and open it again.");
} // namespace PanelStyleMenuPrompt

} // namespace ferrick::hub
