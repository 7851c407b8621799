#pragma once

#include "FerrickCoreTypes/HotkeyChord.h"
#include "FerrickCoreTypes/ModifierFlags.h"

#include <QHashFunctions>
#include <QString>

#include <cstdint>
#include <optional>

namespace ferrick::core {

/// A feature's global shortcut: a virtual key code and its modifiers, always
/// reduced to Shift, Control, Option and Command (caps lock, function,
/// numeric-pad and device-dependent bits never take part).
class HotkeyBinding
{
public:
    /// Keeps only the four modifier bits of `modifiers`.
    HotkeyBinding(std::uint16_t keyCode, ModifierFlags modifiers);

    /// V with Shift and Command (⇧⌘V).
    static HotkeyBinding defaultBinding();

    /// The binding stored as two integers in the defaults. Nothing when either
    /// is missing, the key code lies outside 0…65535, the modifiers are negative
    /// or hold none of Control, Option, Command; settings then use their default.
    static std::optional<HotkeyBinding> makePersisted(std::optional<qint64> persistedKeyCode,
                                                      std::optional<qint64> persistedModifiers);

    std::uint16_t keyCode() const { return m_keyCode; }
    ModifierFlags modifiers() const { return m_modifiers; }

    /// At least one of Control, Option or Command (Shift alone types capitals).
    bool isValid() const;
    /// Same key code and the same modifiers once `modifierRawValue` is reduced
    /// to the four modifier bits: ⇧⌘V does not match ⌘V, a held Caps Lock does.
    bool matches(std::uint16_t keyCode, quint64 modifierRawValue) const;

    /// The label of a global shortcut: Ctrl, Alt, Shift, Super and the key
    /// name joined with "+" ("Shift+Super+V").
    QString displayString() const;
    /// The same names for speech ("Shift Super V").
    QString spokenDescription() const;

    qint64 persistedKeyCode() const { return m_keyCode; }
    qint64 persistedModifiers() const { return qint64(m_modifiers.rawValue); }

    /// The chord a transport takes for this binding.
    HotkeyChord chord() const { return {m_keyCode, m_modifiers}; }

    friend bool operator==(const HotkeyBinding &, const HotkeyBinding &) = default;

private:
    std::uint16_t m_keyCode;
    ModifierFlags m_modifiers;
};

inline size_t qHash(const HotkeyBinding &binding, size_t seed = 0) noexcept
{
    return qHashMulti(seed, binding.keyCode(), binding.modifiers().rawValue);
}

} // namespace ferrick::core
