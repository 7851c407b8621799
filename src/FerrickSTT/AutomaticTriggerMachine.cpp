/*
 * Turns key-down, key-up and modifier events into Start and Stop by moving between idle, pressed
 * and latched. From idle, a matching key-down starts; the release that follows either latches or
 * stops, depending on how long the key was held. While latched, the next matching key-down stops.
 */
#include "FerrickSTT/AutomaticTriggerMachine.h"

#include "FerrickSTT/TriggerShortcut.h"

namespace ferrick::stt {

AutomaticTriggerMachine::AutomaticTriggerMachine(std::uint16_t keyCode, core::ModifierFlags modifiers,
                                                 double tapThreshold)
    : m_keyCode(keyCode)
    , m_modifiers(modifiers)
    , m_tapThreshold(tapThreshold)
{
}

AutomaticTriggerMachine::Action AutomaticTriggerMachine::release(double at)
{
    // Needs the Pressed phase, which handle checks first; std::get throws otherwise. With a
    // threshold of 0.3, a press at 10.0 released at 10.2 latches, and one released at 10.5 stops.
    const double elapsed = at - std::get<Pressed>(m_phase).downAt;
    if (elapsed < m_tapThreshold) {
        m_phase = Latched {};
        return Action::None;
    }
    m_phase = Idle {};
    return Action::Stop;
}

AutomaticTriggerMachine::Action AutomaticTriggerMachine::handle(const Event &event)
{
    if (const auto *down = std::get_if<KeyDown>(&event)) {
        // A repeated key-down while the key is held must not restart the timing.
        if (std::holds_alternative<Pressed>(m_phase))
            return Action::None;
        if (down->keyCode != m_keyCode || !TriggerShortcut::modifiersMatch(m_modifiers, down->modifiers))
            return Action::None;
        if (std::holds_alternative<Idle>(m_phase)) {
            m_phase = Pressed {down->at};
            return Action::Start;
        }
        // Goes straight to idle, so this press's own key-up is ignored below.
        m_phase = Idle {};
        return Action::Stop;
    }
    if (!std::holds_alternative<Pressed>(m_phase))
        return Action::None;
    if (const auto *up = std::get_if<KeyUp>(&event))
        return up->keyCode == m_keyCode ? release(up->at) : Action::None;
    const auto &flags = std::get<FlagsChanged>(event);
    // Losing a required modifier counts as a release, even with the key still down.
    if (TriggerShortcut::modifiersMatch(m_modifiers, flags.modifiers))
        return Action::None;
    return release(flags.at);
}

AutomaticTriggerMachine::Action AutomaticTriggerMachine::reset()
{
    if (std::holds_alternative<Idle>(m_phase))
        return Action::None;
    m_phase = Idle {};
    return Action::Stop;
}

bool AutomaticTriggerMachine::isRecording() const
{
    return !std::holds_alternative<Idle>(m_phase);
}

bool AutomaticTriggerMachine::isLatched() const
{
    return std::holds_alternative<Latched>(m_phase);
}

} // namespace ferrick::stt
