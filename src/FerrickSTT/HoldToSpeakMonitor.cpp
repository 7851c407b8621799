/*
 * Passes hotkey events to a hold-to-speak state machine and translates its answers into the base
 * class's outcomes. The base class receives the callbacks, the router and the probes; this class
 * adds the machine, feed for events and resetMachine for ending a hold.
 */
#include "FerrickSTT/HoldToSpeakMonitor.h"

namespace ferrick::stt {

namespace {

ShortcutTriggerMonitor::Outcome outcomeOf(HoldToSpeakMachine::Action action)
{
    switch (action) {
    case HoldToSpeakMachine::Action::Start:
        return ShortcutTriggerMonitor::Outcome::Start;
    case HoldToSpeakMachine::Action::Stop:
        return ShortcutTriggerMonitor::Outcome::Stop;
    case HoldToSpeakMachine::Action::None:
        break;
    }
    return ShortcutTriggerMonitor::Outcome::None;
}

} // namespace

// The base and the machine get the same key code and modifiers. m_machine is constructed after the
// base, so no event may reach feed before this constructor ends.
HoldToSpeakMonitor::HoldToSpeakMonitor(std::uint16_t keyCode, core::ModifierFlags modifiers, Probes probes,
                                       core::HotkeyRouter &router, std::function<void()> onStart,
                                       std::function<void()> onStop)
    : ShortcutTriggerMonitor(keyCode, modifiers, std::move(probes.secureInputEnabled),
                             std::move(probes.frontmostAppName), router, std::move(onStart), std::move(onStop))
    , m_machine(keyCode, modifiers)
{
}

HoldToSpeakMonitor::Outcome HoldToSpeakMonitor::feed(const core::HotkeyKeyEvent &event)
{
    switch (event.kind) {
    case core::HotkeyKeyEvent::Kind::KeyDown:
        return outcomeOf(m_machine.handle(HoldToSpeakMachine::KeyDown {event.keyCode, event.modifiers}));
    case core::HotkeyKeyEvent::Kind::KeyUp:
        return outcomeOf(m_machine.handle(HoldToSpeakMachine::KeyUp {event.keyCode}));
    case core::HotkeyKeyEvent::Kind::FlagsChanged:
        return outcomeOf(m_machine.handle(HoldToSpeakMachine::FlagsChanged {event.modifiers}));
    }
    return Outcome::None;
}

HoldToSpeakMonitor::Outcome HoldToSpeakMonitor::resetMachine()
{
    // Stop if a hold was running; a second reset in a row gives None.
    return outcomeOf(m_machine.reset());
}

} // namespace ferrick::stt
