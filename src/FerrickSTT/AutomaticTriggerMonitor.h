#pragma once

#include "FerrickSTT/AutomaticTriggerMachine.h"
#include "FerrickSTT/ShortcutTriggerMonitor.h"

namespace ferrick::stt {

/// Drives dictation in automatic mode from the shortcut's key events (tap to
/// latch, hold to speak).
class AutomaticTriggerMonitor final : public ShortcutTriggerMonitor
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
    ~AutomaticTriggerMonitor() override = default;

    /// When recording: idle and onStop.
    void reset() { interrupted(); }
    bool isRecording() const { return m_machine.isRecording(); }

private:
    Outcome feed(const core::HotkeyKeyEvent &event) override;
    Outcome resetMachine() override;

    AutomaticTriggerMachine m_machine;
    std::function<double()> m_now;
};

} // namespace ferrick::stt
