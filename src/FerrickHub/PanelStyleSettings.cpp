/*
 * Translates between the stored preference, which has an automatic value, and the two styles a
 * user sees, and carries a restart from Idle through Restarting to a possible Failed. The running
 * style is fixed at construction while the chosen one is read from the preference on each call,
 * and a restart is needed when they differ. restartNow() stores the preference, relaunches, asks
 * to quit and schedules a check that can only fire if this process lives on.
 */
#include "FerrickHub/PanelStyleSettings.h"

namespace ferrick::hub {

// FloatingIsland counts as the bubble; any other kind counts as the notch.
PanelStyleSettings::PanelStyleSettings(Collaborators collaborators, bool launchHasPhysicalNotch,
                                       core::HubSurfaceID launchedKind, platform::MainQueue &queue,
                                       double survivalTimeoutSeconds)
    : m_c(std::move(collaborators))
    , m_launchHasPhysicalNotch(launchHasPhysicalNotch)
    , m_launchedStyle(launchedKind == core::HubSurfaceID::FloatingIsland ? PanelStyle::Bubble : PanelStyle::Notch)
    , m_queue(queue)
    , m_survivalTimeoutSeconds(survivalTimeoutSeconds)
{
}

QString PanelStyleSettings::displayName(PanelStyle style)
{
    return style == PanelStyle::Bubble ? QStringLiteral("Bubble") : QStringLiteral("Notch");
}

PanelStyle PanelStyleSettings::style() const
{
    // Without a reader the preference is taken as Auto, which follows the display found at launch.
    switch (m_c.readPreference ? m_c.readPreference() : HubSurfacePreference::Auto) {
    case HubSurfacePreference::ForceNotch:
        return PanelStyle::Notch;
    case HubSurfacePreference::ForceBubble:
        return PanelStyle::Bubble;
    case HubSurfacePreference::Auto:
        break;
    }
    return m_launchHasPhysicalNotch ? PanelStyle::Notch : PanelStyle::Bubble;
}

// With a notch at launch, Notch is stored as Auto and Bubble as ForceBubble; without one, Bubble
// is stored as Auto and Notch as ForceNotch.
void PanelStyleSettings::select(PanelStyle style)
{
    const PanelStyle hardwareDefault = m_launchHasPhysicalNotch ? PanelStyle::Notch : PanelStyle::Bubble;
    HubSurfacePreference preference = HubSurfacePreference::Auto;
    if (style != hardwareDefault)
        preference = style == PanelStyle::Notch ? HubSurfacePreference::ForceNotch : HubSurfacePreference::ForceBubble;
    if (m_c.writePreference)
        m_c.writePreference(preference);
    // Only Failed is cleared: a restart under way keeps its state, so restartNow() still refuses a
    // second one. The field is set directly so that observers are told once, below.
    if (m_restartState == RestartState::Failed)
        m_restartState = RestartState::Idle;
    m_changed.emit();
}

void PanelStyleSettings::setRestartState(RestartState state)
{
    if (m_restartState == state)
        return;
    m_restartState = state;
    m_changed.emit();
}

void PanelStyleSettings::restartNow(std::function<void()> reportFailure)
{
    if (!needsRestart() || m_restartState == RestartState::Restarting)
        return;
    HubSurfacePreference preference = m_c.readPreference ? m_c.readPreference() : HubSurfacePreference::Auto;
    // Launched with a notch, now without one, and on Auto: ForceNotch is stored, where Auto would
    // bring the new process up as a bubble.
    const bool notchNow = m_c.screenHasNotchNow && m_c.screenHasNotchNow();
    // The new process resolves auto against the display it starts on: pin the
    // style chosen here when that display changed since this launch.
    if (notchNow != m_launchHasPhysicalNotch && preference == HubSurfacePreference::Auto)
        preference = m_launchHasPhysicalNotch ? HubSurfacePreference::ForceNotch : HubSurfacePreference::ForceBubble;
    // Must precede the relaunch, as the new process may read the preference as soon as it starts.
    if (m_c.writePreference)
        m_c.writePreference(preference);
    // Set before relaunching, so a call to restartNow() made meanwhile returns early.
    setRestartState(RestartState::Restarting);
    if (!m_c.relaunch || !m_c.relaunch()) {
        setRestartState(RestartState::Failed);
        if (reportFailure)
            reportFailure();
        return;
    }
    if (m_c.terminate)
        m_c.terminate();
    // Covers a quit that was refused or stalled: if this process is still Restarting after the
    // timeout, the restart counts as failed and can be tried again.
    m_survivalCheck = platform::schedule(m_queue, m_survivalTimeoutSeconds, [this, reportFailure] {
        if (m_restartState != RestartState::Restarting)
            return;
        setRestartState(RestartState::Failed);
        if (reportFailure)
            reportFailure();
    });
}

QString PanelStyleMenuPrompt::message(PanelStyle style)
{
    return QStringLiteral("Switch to ") + PanelStyleSettings::displayName(style) + QStringLiteral("?");
}

} // namespace ferrick::hub
