#include "FerrickCore/HotkeyCombination.h"

#include "FerrickCore/HotkeyKeyNames.h"
#include "FerrickCore/ShortcutLabel.h"

namespace ferrick::core {

namespace {

// The recorder keeps keys upper-cased ("SPACE"); the label names them as the key table does ("Space").
QString labelKey(const QString &key)
{
    const auto code = HotkeyKeyNames::keyCode(key);
    return code ? HotkeyKeyNames::name(*code) : key;
}

} // namespace

HotkeyCombination::HotkeyCombination(const QString &key, ModifierFlags modifiers)
    : m_key(key.toUpper())
    , m_modifiers(modifiers.masked(ModifierFlags::shiftControlOptionCommand))
{
}

QString HotkeyCombination::displayString() const
{
    return ShortcutLabel::text(m_modifiers, labelKey(m_key), ShortcutScope::Global);
}

QString HotkeyCombination::spokenDescription() const
{
    return ShortcutLabel::spoken(m_modifiers, labelKey(m_key), ShortcutScope::Global);
}

} // namespace ferrick::core
