/*
 * Pairs a key code with modifiers reduced to Shift, Control, Option and Command, and matches,
 * validates and labels that pair. The constructor does the reduction and matches() repeats it on
 * incoming flags, so other flag bits cannot prevent a match. The constructor accepts chords that
 * isValid() rejects; only the path from stored numbers refuses them.
 */
#include "FerrickCore/HotkeyBinding.h"

#include "FerrickCore/ShortcutLabel.h"

#include <limits>

namespace ferrick::core {

namespace {

// This type's own key names: letters by their ANSI key codes, Tab and Space.
QString keyName(std::uint16_t keyCode)
{
    static const struct {
        std::uint16_t code;
        const char *name;
    } names[] = {
        {0, "A"},  {1, "S"},  {2, "D"},  {3, "F"},  {4, "H"},  {5, "G"},  {6, "Z"},  {7, "X"},  {8, "C"},
        {9, "V"},  {11, "B"}, {12, "Q"}, {13, "W"}, {14, "E"}, {15, "R"}, {16, "Y"}, {17, "T"}, {31, "O"},
        {32, "U"}, {34, "I"}, {35, "P"}, {37, "L"}, {38, "J"}, {40, "K"}, {45, "N"}, {46, "M"},
        {48, "Tab"}, {49, "Space"},
    };
    for (const auto &entry : names)
        if (entry.code == keyCode)
            return QString::fromLatin1(entry.name);
    // Codes outside the table still get a label: 10 gives "Key 10".
    return QStringLiteral("Key %1").arg(keyCode);
}

} // namespace

HotkeyBinding::HotkeyBinding(std::uint16_t keyCode, ModifierFlags modifiers)
    : m_keyCode(keyCode)
    , m_modifiers(modifiers.masked(ModifierFlags::shiftControlOptionCommand))
{
}

HotkeyBinding HotkeyBinding::defaultBinding()
{
    // Key code 9 is V in the table above, so the default is Shift+Command+V.
    return HotkeyBinding(9, ModifierFlags::shift | ModifierFlags::command);
}

std::optional<HotkeyBinding> HotkeyBinding::makePersisted(std::optional<qint64> persistedKeyCode,
                                                          std::optional<qint64> persistedModifiers)
{
    if (!persistedKeyCode || !persistedModifiers)
        return std::nullopt;
    // Checked on the 64-bit value before narrowing: 65545 would otherwise wrap to 9 and come back
    // as V.
    if (*persistedKeyCode < 0 || *persistedKeyCode > std::numeric_limits<std::uint16_t>::max())
        return std::nullopt;
    // A negative number would convert to a huge unsigned one; -1 would read as every modifier
    // held.
    if (*persistedModifiers < 0)
        return std::nullopt;
    const ModifierFlags modifiers{quint64(*persistedModifiers)};
    // Shift alone does not qualify, so a stored Shift+V yields nothing.
    if (!modifiers.containsAny(ModifierFlags::controlOptionCommand))
        return std::nullopt;
    return HotkeyBinding(std::uint16_t(*persistedKeyCode), modifiers);
}

bool HotkeyBinding::isValid() const
{
    return m_modifiers.containsAny(ModifierFlags::controlOptionCommand);
}

bool HotkeyBinding::matches(std::uint16_t keyCode, quint64 modifierRawValue) const
{
    // Equality, not containment: holding Control as well makes a Shift+Command binding fail to
    // match.
    return keyCode == m_keyCode
        && ModifierFlags{modifierRawValue}.masked(ModifierFlags::shiftControlOptionCommand) == m_modifiers;
}

QString HotkeyBinding::displayString() const
{
    return ShortcutLabel::text(m_modifiers, keyName(m_keyCode), ShortcutScope::Global);
}

QString HotkeyBinding::spokenDescription() const
{
    return ShortcutLabel::spoken(m_modifiers, keyName(m_keyCode), ShortcutScope::Global);
}

} // namespace ferrick::core
