#pragma once

#include "FerrickCoreTypes/ModifierFlags.h"

#include <QHashFunctions>
#include <QString>

#include <functional>

namespace ferrick::core {

/// A chord as a shortcut recorder sees it: a key name and the modifiers held.
/// The key is kept upper-cased and the modifiers reduced to Shift, Control,
/// Option and Command, so two recordings of the same chord compare equal.
class HotkeyCombination
{
public:
    HotkeyCombination(const QString &key, ModifierFlags modifiers);

    /// The key's display name, upper-cased ("D", "SPACE", "ESCAPE").
    const QString &key() const { return m_key; }
    ModifierFlags modifiers() const { return m_modifiers; }

    /// The label of the chord as a global shortcut: Ctrl, Alt, Shift, Super and
    /// the key's name joined with "+" ("Super+Space", "Ctrl+Alt+D").
    QString displayString() const;
    /// The same names for speech, joined by single spaces ("Control Alt D").
    QString spokenDescription() const;

    friend bool operator==(const HotkeyCombination &, const HotkeyCombination &) = default;

private:
    QString m_key;
    ModifierFlags m_modifiers;
};

inline size_t qHash(const HotkeyCombination &combination, size_t seed = 0) noexcept
{
    return qHashMulti(seed, combination.key(), combination.modifiers().rawValue);
}

} // namespace ferrick::core

template<>
struct std::hash<ferrick::core::HotkeyCombination> {
    std::size_t operator()(const ferrick::core::HotkeyCombination &combination) const noexcept
    {
        return ferrick::core::qHash(combination, 0);
    }
};
