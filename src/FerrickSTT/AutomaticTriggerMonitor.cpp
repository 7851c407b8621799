/*
 * Feeds router key events to the tap-or-hold machine and hands its answers to the base class as
 * outcomes. The monitor stamps each event with its own clock, because the machine measures hold
 * times but reads no clock. The start and stop callbacks, the probes and the router go to the base
 * class; the machine and the clock stay here.
 */
#include "FerrickSTT/AutomaticTriggerMonitor.h"

namespace ferrick::stt {

namespace {

ShortcutTriggerMonitor::Outcome outcomeOf(AutomaticTriggerMachine::Action action)
{
    switch (action) {
    case AutomaticTriggerMachine::Action::Start:
        return ShortcutTriggerMonitor::Outcome::Start;
    case AutomaticTriggerMachine::Action::Stop:
        return ShortcutTriggerMonitor::Outcome::Stop;
    case AutomaticTriggerMachine::Action::None:
        break;
    }
    return ShortcutTriggerMonitor::Outcome::None;
}

} // namespace

// The three probes are moved out one by one: two go to the base class, and the clock is still
// intact when m_now takes it.
AutomaticTriggerMonitor::AutomaticTriggerMonitor(std::uint16_t keyCode, core::ModifierFlags modifiers,
                                                 double tapThreshold, Probes probes, core::HotkeyRouter &router,
                                                 std::function<void()> onStart, std::function<void()> onStop)
    : ShortcutTriggerMonitor(keyCode, modifiers, std::move(probes.secureInputEnabled),
                             std::move(probes.frontmostAppName), router, std::move(onStart), std::move(onStop))
    , m_machine(keyCode, modifiers, tapThreshold)
    , m_now(std::move(probes.now))
{
}

AutomaticTriggerMonitor::Outcome AutomaticTriggerMonitor::feed(const core::HotkeyKeyEvent &event)
{
    // Without a clock each event is stamped 0.0, so a hold measures zero seconds and counts as a
    // tap under a positive threshold.
    const double at = m_now ? m_now() : 0.0;
    switch (event.kind) {
    case core::HotkeyKeyEvent::Kind::KeyDown:
        return outcomeOf(m_machine.handle(AutomaticTriggerMachine::KeyDown {event.keyCode, event.modifiers, at}));
    case core::HotkeyKeyEvent::Kind::KeyUp:
        return outcomeOf(m_machine.handle(AutomaticTriggerMachine::KeyUp {event.keyCode, at}));
    case core::HotkeyKeyEvent::Kind::FlagsChanged:
        return outcomeOf(m_machine.handle(AutomaticTriggerMachine::FlagsChanged {event.modifiers, at}));
    }
    return Outcome::None;
}

AutomaticTriggerMonitor::Outcome AutomaticTriggerMonitor::resetMachine()
{
    return outcomeOf(m_machine.reset());
}

} // namespace ferrick::stt
