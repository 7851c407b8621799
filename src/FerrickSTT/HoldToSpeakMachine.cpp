/*
 * Turns key events into Start and Stop through one held flag, so the two alternate, beginning with
 * Start.
 */
#include "FerrickSTT/HoldToSpeakMachine.h"

#include "FerrickSTT/TriggerShortcut.h"

namespace ferrick::stt {

HoldToSpeakMachine::HoldToSpeakMachine(std::uint16_t keyCode, core::ModifierFlags modifiers)
    : m_keyCode(keyCode)
    , m_modifiers(modifiers)
{
}

HoldToSpeakMachine::Action HoldToSpeakMachine::handle(const Event &event)
{
    if (const auto *down = std::get_if<KeyDown>(&event)) {
        // A key-down repeated while the key stays down finds the flag set and gives None, so
        // recording does not start twice.
        if (!m_isHeld && down->keyCode == m_keyCode && TriggerShortcut::modifiersMatch(m_modifiers, down->modifiers)) {
            m_isHeld = true;
            return Action::Start;
        }
        return Action::None;
    }
    if (const auto *up = std::get_if<KeyUp>(&event)) {
        if (m_isHeld && up->keyCode == m_keyCode) {
            m_isHeld = false;
            return Action::Stop;
        }
        return Action::None;
    }
    const auto &flags = std::get<FlagsChanged>(event);
    // The key may still be down after this Stop; its later key-up finds nothing held and gives
    // None.
    if (m_isHeld && !TriggerShortcut::modifiersMatch(m_modifiers, flags.modifiers)) {
        m_isHeld = false;
        return Action::Stop;
    }
    return Action::None;
}

HoldToSpeakMachine::Action HoldToSpeakMachine::reset()
{
    if (!m_isHeld)
        return Action::None;
    m_isHeld = false;
    return Action::Stop;
}

} // namespace ferrick::stt
