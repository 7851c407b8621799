/*
 * Connects one key chord to a pair of start and stop callbacks. After install() the router passes
 * events to feed(), and act() turns the resulting outcome into at most one callback; an
 * interruption resets the machine and may only stop. The subscription token is what marks the
 * monitor as installed, and the router is held by reference, so it has to outlive the monitor.
 */
#include "FerrickSTT/ShortcutTriggerMonitor.h"

#include "FerrickCore/SecureEventInputNotice.h"
#include "FerrickSTT/TriggerShortcut.h"

namespace ferrick::stt {

ShortcutTriggerMonitor::ShortcutTriggerMonitor(std::uint16_t keyCode, core::ModifierFlags modifiers,
                                               std::function<bool()> secureInputEnabled,
                                               std::function<std::optional<QString>()> frontmostAppName,
                                               core::HotkeyRouter &router, std::function<void()> onStart,
                                               std::function<void()> onStop)
    : m_router(router)
    , m_keyCode(keyCode)
    , m_modifiers(modifiers)
    , m_secureInputEnabled(std::move(secureInputEnabled))
    , m_frontmostAppName(std::move(frontmostAppName))
    , m_onStart(std::move(onStart))
    , m_onStop(std::move(onStop))
{
}

ShortcutTriggerMonitor::~ShortcutTriggerMonitor()
{
    // Unlike uninstall(), this resets nothing and calls no stop callback.
    if (auto token = std::exchange(m_subscription, std::nullopt))
        m_router.unsubscribe(*token);
}

core::HotkeyRouter::Claim ShortcutTriggerMonitor::claims(std::uint16_t keyCode, core::ModifierFlags modifiers)
{
    // Captures copies and not the monitor, so the claim stays valid on its own.
    return [keyCode, modifiers](const core::HotkeyKeyEvent &event) {
        return event.kind == core::HotkeyKeyEvent::Kind::KeyDown && event.keyCode == keyCode
            && TriggerShortcut::modifiersMatch(modifiers, event.modifiers);
    };
}

void ShortcutTriggerMonitor::install()
{
    if (m_subscription)
        return;
    // The router delivers on the main thread and never after unsubscribe(),
    // which the destructor performs, so `this` is valid in both callbacks.
    m_subscription = m_router.subscribe(
        claims(m_keyCode, m_modifiers), TriggerShortcut::acceptedChords(m_keyCode, m_modifiers),
        [this](const core::HotkeyKeyEvent &event) { act(feed(event)); }, [this] { interrupted(); });
}

void ShortcutTriggerMonitor::uninstall()
{
    // Runs first so that a dictation in progress gets its stop callback before the subscription
    // goes.
    interrupted();
    if (auto token = std::exchange(m_subscription, std::nullopt))
        m_router.unsubscribe(*token);
}

void ShortcutTriggerMonitor::interrupted()
{
    // Any outcome other than Stop is dropped, so a reset can never start a dictation.
    act(resetMachine() == Outcome::Stop ? Outcome::Stop : Outcome::None);
}

void ShortcutTriggerMonitor::act(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Start:
        if (m_onStart)
            m_onStart();
        break;
    case Outcome::Stop:
        if (m_onStop)
            m_onStop();
        break;
    case Outcome::None:
        break;
    }
}

std::optional<QString> ShortcutTriggerMonitor::secureInputNotice(const QString &shortcutName) const
{
    // An unset query counts as secure input being off, and an unset name query as no known
    // application.
    const bool enabled = m_secureInputEnabled && m_secureInputEnabled();
    const auto frontmost = m_frontmostAppName ? m_frontmostAppName() : std::nullopt;
    return core::SecureEventInputNotice::make(enabled, frontmost).notice(shortcutName);
}

} // namespace ferrick::stt
