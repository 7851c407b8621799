#pragma once

#include "FerrickSTT/HoldToSpeakMachine.h"
#include "FerrickSTT/ShortcutTriggerMonitor.h"

namespace ferrick::stt {

/// Drives dictation in hold-to-speak mode from the shortcut's key events: the
/// recording runs while the chord is held.
class HoldToSpeakMonitor final : public ShortcutTriggerMonitor
{
public:
    struct Probes {
        /// Whether another program keeps keystrokes from everyone else.
        std::function<bool()> secureInputEnabled;
        /// The front application's name, if known.
        std::function<std::optional<QString>()> frontmostAppName;
    };

    HoldToSpeakMonitor(std::uint16_t keyCode, core::ModifierFlags modifiers, Probes probes,
                       core::HotkeyRouter &router, std::function<void()> onStart, std::function<void()> onStop);
    /// Unsubscribes without calling onStop.
    ~HoldToSpeakMonitor() override = default;

    bool isHeld() const { return m_machine.isHeld(); }

private:
    Outcome feed(const core::HotkeyKeyEvent &event) override;
    Outcome resetMachine() override;

    HoldToSpeakMachine m_machine;
};

} // namespace ferrick::stt
