#include "FerrickSTT/AutomaticTriggerMonitor.h"

#include "FerrickCore/SecureEventInputNotice.h"
#include "FerrickSTT/TriggerShortcut.h"

namespace ferrick::stt {

AutomaticTriggerMonitor::AutomaticTriggerMonitor(std::uint16_t keyCode, core::ModifierFlags modifiers,
                                                 double tapThreshold, Probes probes, core::HotkeyRouter &router,
                                                 std::function<void()> onStart, std::function<void()> onStop)
    : m_machine(keyCode, modifiers, tapThreshold)
    , m_router(router)
    , m_keyCode(keyCode)
    , m_modifiers(modifiers)
    , m_onStart(std::move(onStart))
    , m_onStop(std::move(onStop))
    , m_probes(std::move(probes))
{
}

AutomaticTriggerMonitor::~AutomaticTriggerMonitor()
{
    if (auto token = std::exchange(m_subscription, std::nullopt))
        m_router.unsubscribe(*token);
}

core::HotkeyRouter::Claim AutomaticTriggerMonitor::claims(std::uint16_t keyCode, core::ModifierFlags modifiers)
{
    return [keyCode, modifiers](const core::HotkeyKeyEvent &event) {
        return event.kind == core::HotkeyKeyEvent::Kind::KeyDown && event.keyCode == keyCode
            && TriggerShortcut::modifiersMatch(modifiers, event.modifiers);
    };
}

void AutomaticTriggerMonitor::install()
{
    if (m_subscription)
        return;
    // The router delivers on the main thread and never after unsubscribe(),
    // which the destructor performs, so `this` is valid in both callbacks.
    m_subscription = m_router.subscribe(
        claims(m_keyCode, m_modifiers), TriggerShortcut::acceptedChords(m_keyCode, m_modifiers),
        [this](const core::HotkeyKeyEvent &event) { handle(event); }, [this] { interrupted(); });
}

void AutomaticTriggerMonitor::uninstall()
{
    interrupted();
    if (auto token = std::exchange(m_subscription, std::nullopt))
        m_router.unsubscribe(*token);
}

void AutomaticTriggerMonitor::reset()
{
    interrupted();
}

void AutomaticTriggerMonitor::interrupted()
{
    if (m_machine.reset() == AutomaticTriggerMachine::Action::Stop && m_onStop)
        m_onStop();
}

void AutomaticTriggerMonitor::handle(const core::HotkeyKeyEvent &event)
{
    const double at = m_probes.now ? m_probes.now() : 0.0;
    AutomaticTriggerMachine::Event machineEvent;
    switch (event.kind) {
    case core::HotkeyKeyEvent::Kind::KeyDown:
        machineEvent = AutomaticTriggerMachine::KeyDown {event.keyCode, event.modifiers, at};
        break;
    case core::HotkeyKeyEvent::Kind::KeyUp:
        machineEvent = AutomaticTriggerMachine::KeyUp {event.keyCode, at};
        break;
    case core::HotkeyKeyEvent::Kind::FlagsChanged:
        machineEvent = AutomaticTriggerMachine::FlagsChanged {event.modifiers, at};
        break;
    }
    switch (m_machine.handle(machineEvent)) {
    case AutomaticTriggerMachine::Action::Start:
        if (m_onStart)
            m_onStart();
        break;
    case AutomaticTriggerMachine::Action::Stop:
        if (m_onStop)
            m_onStop();
        break;
    case AutomaticTriggerMachine::Action::None:
        break;
    }
}

std::optional<QString> AutomaticTriggerMonitor::secureInputNotice(const QString &shortcutName) const
{
    const bool enabled = m_probes.secureInputEnabled && m_probes.secureInputEnabled();
    const auto frontmost = m_probes.frontmostAppName ? m_probes.frontmostAppName() : std::nullopt;
    return core::SecureEventInputNotice::make(enabled, frontmost).notice(shortcutName);
}

} // namespace ferrick::stt
