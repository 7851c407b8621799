#pragma once

#include "FerrickCore/HotkeyRouter.h"

#include <QString>

#include <functional>
#include <optional>

namespace ferrick::stt {

/// What the hold-to-speak and automatic monitors share: the subscription to the
/// hotkey router with every chord the shortcut accepts, the start and stop
/// callbacks, called synchronously inside the handling of the event that
/// caused them, and the Secure Input notice. A subclass turns key events into
/// its machine's actions. Main thread only. A recording never outlives a lost
/// key-up: an interruption of the router's event source stops it.
class ShortcutTriggerMonitor
{
public:
    /// Unsubscribes without calling onStop.
    virtual ~ShortcutTriggerMonitor();
    ShortcutTriggerMonitor(const ShortcutTriggerMonitor &) = delete;
    ShortcutTriggerMonitor &operator=(const ShortcutTriggerMonitor &) = delete;

    /// Claims a key-down of the shortcut's key whose modifiers match.
    static core::HotkeyRouter::Claim claims(std::uint16_t keyCode, core::ModifierFlags modifiers);

    /// Subscribes once; a second call while subscribed does nothing.
    void install();
    /// Stops a running recording (onStop once) and unsubscribes.
    void uninstall();

    bool isInstalled() const { return m_subscription.has_value(); }
    /// The notice for a paused shortcut named `shortcutName`; none while Secure
    /// Input is off.
    std::optional<QString> secureInputNotice(const QString &shortcutName) const;

    /// What a key event or a reset asks of the recording.
    enum class Outcome { None, Start, Stop };

protected:
    ShortcutTriggerMonitor(std::uint16_t keyCode, core::ModifierFlags modifiers,
                           std::function<bool()> secureInputEnabled,
                           std::function<std::optional<QString>()> frontmostAppName, core::HotkeyRouter &router,
                           std::function<void()> onStart, std::function<void()> onStop);
    /// Feeds one key event to the machine.
    virtual Outcome feed(const core::HotkeyKeyEvent &event) = 0;
    /// Returns the machine to idle; Stop when a recording was running.
    virtual Outcome resetMachine() = 0;

    /// Resets the machine, calling onStop when that ended a recording.
    void interrupted();

private:
    void act(Outcome outcome);

    core::HotkeyRouter &m_router;
    std::optional<core::HotkeyRouter::Token> m_subscription;
    std::uint16_t m_keyCode;
    core::ModifierFlags m_modifiers;
    std::function<bool()> m_secureInputEnabled;
    std::function<std::optional<QString>()> m_frontmostAppName;
    std::function<void()> m_onStart;
    std::function<void()> m_onStop;
};

} // namespace ferrick::stt
