/*
 * Runs a small state machine and words its outcome. A press or a timeout ends the wait, whichever
 * comes first; the later one is ignored because both act only while waiting. The status text is
 * computed on demand from the state and the key-grab probe, so it can change without a transition.
 */
#include "FerrickCore/HotkeyArrivalCheck.h"

namespace ferrick::core {

HotkeyArrivalCheck::HotkeyArrivalCheck(std::function<bool()> isKeyGrabRunning)
    : m_isKeyGrabRunning(std::move(isKeyGrabRunning))
{
}

void HotkeyArrivalCheck::begin()
{
    // Keeps a repeated begin from notifying the listener of an unchanged state.
    if (m_state == HotkeyArrivalState::Waiting)
        return;
    moveTo(HotkeyArrivalState::Waiting);
}

bool HotkeyArrivalCheck::noteTriggered()
{
    // A second press after the arrival gets false, so one press per check counts as the test.
    if (m_state != HotkeyArrivalState::Waiting)
        return false;
    moveTo(HotkeyArrivalState::Arrived);
    return true;
}

void HotkeyArrivalCheck::timedOut()
{
    if (m_state == HotkeyArrivalState::Waiting)
        moveTo(HotkeyArrivalState::DidNotArrive);
}

void HotkeyArrivalCheck::reset()
{
    if (m_state != HotkeyArrivalState::Idle)
        moveTo(HotkeyArrivalState::Idle);
}

std::optional<QString> HotkeyArrivalCheck::spokenResult() const
{
    // An empty probe counts as no grab running.
    const auto grabbing = [this] { return m_isKeyGrabRunning && m_isKeyGrabRunning(); };
    switch (m_state) {
    case HotkeyArrivalState::Idle:
        return std::nullopt;
    case HotkeyArrivalState::Waiting:
        return QStringLiteral("Press it now…");
    case HotkeyArrivalState::Arrived:
        if (grabbing())
            return QStringLiteral("It reaches Ondrel");
        // Without the grab Ondrel only listens: the program in front gets the keys as well.
        return QStringLiteral("It reached Ondrel, but this display doesn't let Ondrel take shortcuts, so the app in "
                              "front gets the keys too");
    case HotkeyArrivalState::DidNotArrive:
        // With the grab running, only a program holding the chord (or the keyboard) keeps it away.
        if (grabbing())
            return QStringLiteral("Nothing arrived — another program on this computer is holding it");
        return QStringLiteral("Nothing arrived — this display doesn't let Ondrel take shortcuts, so it hears them "
                              "only while one of its windows is in front");
    }
    return std::nullopt;
}

void HotkeyArrivalCheck::moveTo(HotkeyArrivalState state)
{
    // Stored before the callback runs, so a listener that reads the state or the status line sees
    // the new one.
    m_state = state;
    if (m_onChange)
        m_onChange(state);
}

} // namespace ferrick::core
