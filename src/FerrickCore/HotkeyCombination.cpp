#include "FerrickCore/HotkeyCombination.h"

#include <QStringList>

namespace ferrick::core {

namespace {

struct ModifierWords {
    ModifierFlags flag;
    const char16_t *glyph;
    const char16_t *word;
};

// Display order of modifiers: Control, Option, Shift, Command.
constexpr ModifierWords modifierOrder[] = {
    {ModifierFlags::control, u"\u2303", u"Control"},
    {ModifierFlags::option, u"\u2325", u"Option"},
    {ModifierFlags::shift, u"\u21E7", u"Shift"},
    {ModifierFlags::command, u"\u2318", u"Command"},
};

} // namespace

HotkeyCombination::HotkeyCombination(const QString &key, ModifierFlags modifiers)
    : m_key(key.toUpper())
    , m_modifiers(modifiers.masked(ModifierFlags::shiftControlOptionCommand))
{
}

QString HotkeyCombination::displayString() const
{
    QString result;
    for (const auto &m : modifierOrder)
        if (m_modifiers.contains(m.flag))
            result += QString::fromUtf16(m.glyph);
    return result + m_key;
}

QString HotkeyCombination::spokenDescription() const
{
    QStringList words;
    for (const auto &m : modifierOrder)
        if (m_modifiers.contains(m.flag))
            words << QString::fromUtf16(m.word);
    words << m_key;
    return words.join(QLatin1Char(' '));
}

} // namespace ferrick::core
