#pragma once

#include "FerrickCore/HotkeyRouter.h"
#include "FerrickSTT/AutomaticTriggerMachine.h"

#include <QString>

#include <functional>
#include <optional>

namespace ferrick::stt {

/// Drives dictation in automatic mode from the shortcut's key events (tap to
/// latch, hold to speak): subscribes to the hotkey router, feeds the
/// machine and calls onStart / onStop synchronously inside the handling of the
/// event that caused them. Main thread only. A recording never outlives a lost
/// key-up: an interruption of the router's event source stops it.
class AutomaticTriggerMonitor final
{
public:
    struct Probes {
        /// Whether another program keeps keystrokes from everyone else.
        std::function<bool()> secureInputEnabled;
        /// The front application's name, if known.
        std::function<std::optional<QString>()> frontmostAppName;
        /// Monotonic seconds.
        std::function<double()> now;
    };

    AutomaticTriggerMonitor(std::uint16_t keyCode, core::ModifierFlags modifiers, double tapThreshold,
                            Probes probes, core::HotkeyRouter &router, std::function<void()> onStart,
                            std::function<void()> onStop);
    /// Unsubscribes without calling onStop.
    ~AutomaticTriggerMonitor();
    AutomaticTriggerMonitor(const AutomaticTriggerMonitor &) = delete;
    AutomaticTriggerMonitor &operator=(const AutomaticTriggerMonitor &) = delete;

    /// Claims a key-down of the shortcut's key whose modifiers match.
    static core::HotkeyRouter::Claim claims(std::uint16_t keyCode, core::ModifierFlags modifiers);

    /// Subscribes once; a second call while subscribed does nothing.
    void install();
    /// Stops a running recording (onStop once) and unsubscribes.
    void uninstall();
    /// When recording: idle and onStop.
    void reset();
    bool isRecording() const { return m_machine.isRecording(); }
    bool isInstalled() const { return m_subscription.has_value(); }
    /// The notice for a paused shortcut named `shortcutName`; none while Secure
    /// Input is off.
    std::optional<QString> secureInputNotice(const QString &shortcutName) const;

private:
    void handle(const core::HotkeyKeyEvent &event);
    void interrupted();

    AutomaticTriggerMachine m_machine;
    core::HotkeyRouter &m_router;
    std::optional<core::HotkeyRouter::Token> m_subscription;
    std::uint16_t m_keyCode;
    core::ModifierFlags m_modifiers;
    std::function<void()> m_onStart;
    std::function<void()> m_onStop;
    Probes m_probes;
};

} // namespace ferrick::stt
