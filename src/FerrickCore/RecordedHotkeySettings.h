#pragma once

#include "FerrickCoreTypes/ModifierFlags.h"
#include "FerrickCore/Observable.h"

#include <QString>

#include <functional>

namespace ferrick::platform {
class DefaultsStore;
}

namespace ferrick::core {

/// A recorded shortcut stored as two integers under a key prefix:
/// "<prefix>.keyCode" and "<prefix>.modifiers" (the raw value of the modifiers
/// reduced to Shift, Control, Option and Command). Main thread only.
class RecordedHotkeySettings final
{
public:
    /// Loads the stored pair when the key code is an integer in 0…65535 and the
    /// modifiers a non-negative integer holding Control, Option or Command;
    /// otherwise both take the defaults. Writes nothing.
    RecordedHotkeySettings(platform::DefaultsStore &defaults, const QString &keyPrefix, quint16 defaultKeyCode,
                           ModifierFlags defaultModifiers);
    RecordedHotkeySettings(const RecordedHotkeySettings &) = delete;
    RecordedHotkeySettings &operator=(const RecordedHotkeySettings &) = delete;

    /// The notes shortcut: "ferrick.notes.hotkey", default ⌥⌘N (key 45).
    static inline const QString notesKeyPrefix = QStringLiteral("ferrick.notes.hotkey");
    static constexpr quint16 notesDefaultKeyCode = 45;
    static constexpr ModifierFlags notesDefaultModifiers{0x180000};

    const QString &keyCodeKey() const { return m_keyCodeKey; }
    const QString &modifiersKey() const { return m_modifiersKey; }
    quint16 defaultKeyCode() const { return m_defaultKeyCode; }
    ModifierFlags defaultModifiers() const { return m_defaultModifiers; }

    quint16 keyCode() const { return m_keyCode.value(); }
    ModifierFlags modifiers() const { return m_modifiers.value(); }
    /// Change the value in memory only (observers hear of a real change); the
    /// defaults are not written and onChanged is not called.
    void setKeyCode(quint16 keyCode) { m_keyCode.set(keyCode); }
    void setModifiers(ModifierFlags modifiers) { m_modifiers.set(modifiers); }
    [[nodiscard]] Subscription observeKeyCode(std::function<void(const quint16 &)> handler)
    {
        return m_keyCode.observe(std::move(handler));
    }
    [[nodiscard]] Subscription observeModifiers(std::function<void(const ModifierFlags &)> handler)
    {
        return m_modifiers.observe(std::move(handler));
    }

    /// Called after every setBinding and resetToDefault.
    void setOnChanged(std::function<void()> onChanged) { m_onChanged = std::move(onChanged); }

    bool isDefault() const;

    /// Sets both (modifiers reduced), writes both integers and calls onChanged,
    /// even when nothing changed.
    void setBinding(quint16 keyCode, ModifierFlags modifiers);
    /// Back to the defaults; removes both keys and calls onChanged.
    void resetToDefault();

private:
    platform::DefaultsStore &m_defaults;
    QString m_keyCodeKey;
    QString m_modifiersKey;
    quint16 m_defaultKeyCode;
    ModifierFlags m_defaultModifiers;
    Observable<quint16> m_keyCode;
    Observable<ModifierFlags> m_modifiers;
    std::function<void()> m_onChanged;
};

} // namespace ferrick::core
