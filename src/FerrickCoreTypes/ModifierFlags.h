#pragma once

#include <QHashFunctions>
#include <QtGlobal>

#include <cstddef>
#include <functional>

namespace ferrick::core {

/// The modifier-flag set of a key event, in the bit values every stored shortcut
/// uses (the stored vocabulary stays these bits; the X11 layer translates).
/// Unknown bits are kept as they are.
struct ModifierFlags {
    quint64 rawValue = 0;

    static const ModifierFlags capsLock;
    static const ModifierFlags shift;
    static const ModifierFlags control;
    static const ModifierFlags option;
    static const ModifierFlags command;
    static const ModifierFlags numericPad;
    static const ModifierFlags help;
    static const ModifierFlags function;
    /// Shift, Control, Option and Command (0x1E0000): what a recorded shortcut keeps.
    static const ModifierFlags shiftControlOptionCommand;
    /// Control, Option and Command (0x1C0000): at least one must be held for a shortcut.
    static const ModifierFlags controlOptionCommand;

    constexpr bool isEmpty() const { return rawValue == 0; }
    /// All bits of `other` are set here.
    constexpr bool contains(ModifierFlags other) const { return (rawValue & other.rawValue) == other.rawValue; }
    /// At least one bit of `other` is set here.
    constexpr bool containsAny(ModifierFlags other) const { return (rawValue & other.rawValue) != 0; }
    constexpr void insert(ModifierFlags other) { rawValue |= other.rawValue; }
    constexpr void remove(ModifierFlags other) { rawValue &= ~other.rawValue; }
    /// Only the bits that are also in `mask`.
    constexpr ModifierFlags masked(ModifierFlags mask) const { return {rawValue & mask.rawValue}; }

    friend constexpr ModifierFlags operator|(ModifierFlags a, ModifierFlags b) { return {a.rawValue | b.rawValue}; }
    friend constexpr ModifierFlags operator&(ModifierFlags a, ModifierFlags b) { return {a.rawValue & b.rawValue}; }
    friend constexpr ModifierFlags operator^(ModifierFlags a, ModifierFlags b) { return {a.rawValue ^ b.rawValue}; }
    friend constexpr bool operator==(ModifierFlags, ModifierFlags) = default;
};

inline constexpr ModifierFlags ModifierFlags::capsLock{quint64(1) << 16};
inline constexpr ModifierFlags ModifierFlags::shift{quint64(1) << 17};
inline constexpr ModifierFlags ModifierFlags::control{quint64(1) << 18};
inline constexpr ModifierFlags ModifierFlags::option{quint64(1) << 19};
inline constexpr ModifierFlags ModifierFlags::command{quint64(1) << 20};
inline constexpr ModifierFlags ModifierFlags::numericPad{quint64(1) << 21};
inline constexpr ModifierFlags ModifierFlags::help{quint64(1) << 22};
inline constexpr ModifierFlags ModifierFlags::function{quint64(1) << 23};
inline constexpr ModifierFlags ModifierFlags::shiftControlOptionCommand{0x1E0000};
inline constexpr ModifierFlags ModifierFlags::controlOptionCommand{0x1C0000};

inline size_t qHash(ModifierFlags flags, size_t seed = 0) noexcept
{
    return QT_PREPEND_NAMESPACE(qHash)(flags.rawValue, seed);
}

} // namespace ferrick::core

template<>
struct std::hash<ferrick::core::ModifierFlags> {
    std::size_t operator()(ferrick::core::ModifierFlags flags) const noexcept
    {
        return std::hash<quint64>{}(flags.rawValue);
    }
};
