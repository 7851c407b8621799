#pragma once

#include "FerrickCore/HotkeyBinding.h"
#include "FerrickCoreTypes/ModifierFlags.h"
#include "FerrickCoreTypes/Signal.h"

#include <QString>

#include <cstdint>
#include <functional>

namespace ferrick::platform {
class DefaultsStore;
}

namespace ferrick::stt {

/// The global shortcut that starts and stops dictation, kept in the defaults as
/// two integers ("ferrick.stt.hotkey.keyCode", "ferrick.stt.hotkey.modifiers").
/// A missing, mistyped or out-of-range pair, or modifiers without Control,
/// Option or Command, load as the default Ctrl+Alt+D as a whole (nothing is
/// written back). Only Shift, Control, Option and Command are ever held.
/// Main thread only.
class STTHotkeySettings final
{
public:
    static QString keyCodeKey() { return QStringLiteral("ferrick.stt.hotkey.keyCode"); }
    static QString modifiersKey() { return QStringLiteral("ferrick.stt.hotkey.modifiers"); }
    /// The key in the D position of a US keyboard.
    static constexpr std::uint16_t defaultKeyCode = 2;
    /// Control and Option.
    static constexpr core::ModifierFlags defaultModifiers{0xC0000};

    /// Reads both keys; writes nothing.
    explicit STTHotkeySettings(platform::DefaultsStore &defaults);
    STTHotkeySettings(const STTHotkeySettings &) = delete;
    STTHotkeySettings &operator=(const STTHotkeySettings &) = delete;

    std::uint16_t keyCode() const { return m_binding.keyCode(); }
    core::ModifierFlags modifiers() const { return m_binding.modifiers(); }
    const core::HotkeyBinding &binding() const { return m_binding; }
    static core::HotkeyBinding defaultBinding() { return {defaultKeyCode, defaultModifiers}; }

    /// Stores the key code and the modifiers reduced to the four modifier bits,
    /// writes both keys (key code first) and then calls onChanged, also when
    /// the pair is the current one. Observers hear only of a real change. The
    /// pair is not validated here (the recorder does that); one without
    /// Control, Option or Command lasts this run and loads as the default next.
    void setBinding(std::uint16_t keyCode, core::ModifierFlags modifiers);
    void setOnChanged(std::function<void()> onChanged) { m_onChanged = std::move(onChanged); }

    [[nodiscard]] core::Subscription observe(std::function<void()> handler)
    {
        return m_changed.connect(std::move(handler));
    }

private:
    platform::DefaultsStore &m_defaults;
    core::HotkeyBinding m_binding;
    std::function<void()> m_onChanged;
    core::Signal<> m_changed;
};

} // namespace ferrick::stt
