#include "FerrickSTT/HoldToSpeakMonitor.h"

#include "FerrickCore/SecureEventInputNotice.h"
#include "FerrickSTT/TriggerShortcut.h"

namespace ferrick::stt {

HoldToSpeakMonitor::HoldToSpeakMonitor(std::uint16_t keyCode, core::ModifierFlags modifiers,
                                       Probes probes, core::HotkeyRouter &router,
                                       std::function<void()> onStart, std::function<void()> onStop)
    : m_machine(keyCode, modifiers)
    , m_router(router)
    , m_keyCode(keyCode)
    , m_modifiers(modifiers)
    , m_onStart(std::move(onStart))
    , m_onStop(std::move(onStop))
    , m_probes(std::move(probes))
{
}

HoldToSpeakMonitor::~HoldToSpeakMonitor()
{
    if (auto token = std::exchange(m_subscription, std::nullopt))
        m_router.unsubscribe(*token);
}

core::HotkeyRouter::Claim HoldToSpeakMonitor::claims(std::uint16_t keyCode, core::ModifierFlags modifiers)
{
    return [keyCode, modifiers](const core::HotkeyKeyEvent &event) {
        return event.kind == core::HotkeyKeyEvent::Kind::KeyDown && event.keyCode == keyCode
            && TriggerShortcut::modifiersMatch(modifiers, event.modifiers);
    };
}

void HoldToSpeakMonitor::install()
{
    if (m_subscription)
        return;
    // The router delivers on the main thread and never after unsubscribe(),
    // which the destructor performs, so `this` is valid in both callbacks.
    m_subscription = m_router.subscribe(
        claims(m_keyCode, m_modifiers), TriggerShortcut::acceptedChords(m_keyCode, m_modifiers),
        [this](const core::HotkeyKeyEvent &event) { handle(event); }, [this] { interrupted(); });
}

void HoldToSpeakMonitor::uninstall()
{
    interrupted();
    if (auto token = std::exchange(m_subscription, std::nullopt))
        m_router.unsubscribe(*token);
}

void HoldToSpeakMonitor::interrupted()
{
    if (m_machine.reset() == HoldToSpeakMachine::Action::Stop && m_onStop)
        m_onStop();
}

void HoldToSpeakMonitor::handle(const core::HotkeyKeyEvent &event)
{
    HoldToSpeakMachine::Event machineEvent;
    switch (event.kind) {
    case core::HotkeyKeyEvent::Kind::KeyDown:
        machineEvent = HoldToSpeakMachine::KeyDown {event.keyCode, event.modifiers};
        break;
    case core::HotkeyKeyEvent::Kind::KeyUp:
        machineEvent = HoldToSpeakMachine::KeyUp {event.keyCode};
        break;
    case core::HotkeyKeyEvent::Kind::FlagsChanged:
        machineEvent = HoldToSpeakMachine::FlagsChanged {event.modifiers};
        break;
    }
    switch (m_machine.handle(machineEvent)) {
    case HoldToSpeakMachine::Action::Start:
        if (m_onStart)
            m_onStart();
        break;
    case HoldToSpeakMachine::Action::Stop:
        if (m_onStop)
            m_onStop();
        break;
    case HoldToSpeakMachine::Action::None:
        break;
    }
}

std::optional<QString> HoldToSpeakMonitor::secureInputNotice(const QString &shortcutName) const
{
    const bool enabled = m_probes.secureInputEnabled && m_probes.secureInputEnabled();
    const auto frontmost = m_probes.frontmostAppName ? m_probes.frontmostAppName() : std::nullopt;
    return core::SecureEventInputNotice::make(enabled, frontmost).notice(shortcutName);
}

} // namespace ferrick::stt
