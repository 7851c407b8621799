/*
 * Converts modifier sets and glyph labels into readable key names. A scope selects one of two
 * ordered name tables, and modifierNames() walks it for both the written and the spoken form.
 * fromGlyphs() parses a label back into modifiers and key, then passes each chord through text(),
 * so parsed labels get the same names and order.
 */
#include "FerrickCore/ShortcutLabel.h"

#include <optional>

namespace ferrick::core {

namespace {

struct Name {
    ModifierFlags flag;
    const char *name;
};

// Label order, left to right.
const Name globalNames[] = {
    {ModifierFlags::control, "Ctrl"},
    {ModifierFlags::option, "Alt"},
    {ModifierFlags::shift, "Shift"},
    {ModifierFlags::command, "Super"},
};
// Order here sets label order: Command+Shift gives "Ctrl+Shift" in a window but "Shift+Super"
// globally.
const Name inWindowNames[] = {
    {ModifierFlags::command, "Ctrl"},
    {ModifierFlags::option, "Alt"},
    {ModifierFlags::shift, "Shift"},
    {ModifierFlags::control, "Meta"},
};

constexpr char16_t controlGlyph = u'\u2303';
constexpr char16_t optionGlyph = u'\u2325';
constexpr char16_t shiftGlyph = u'\u21E7';
constexpr char16_t commandGlyph = u'\u2318';
constexpr char16_t ellipsis = u'\u2026';

std::optional<ModifierFlags> glyphFlag(QChar c)
{
    switch (c.unicode()) {
    case controlGlyph: return ModifierFlags::control;
    case optionGlyph: return ModifierFlags::option;
    case shiftGlyph: return ModifierFlags::shift;
    case commandGlyph: return ModifierFlags::command;
    default: return std::nullopt;
    }
}

} // namespace

QStringList ShortcutLabel::modifierNames(ModifierFlags modifiers, ShortcutScope scope)
{
    QStringList names;
    for (const Name &entry : scope == ShortcutScope::Global ? globalNames : inWindowNames)
        if (modifiers.contains(entry.flag))
            names << QString::fromLatin1(entry.name);
    return names;
}

QString ShortcutLabel::text(ModifierFlags modifiers, const QString &key, ShortcutScope scope)
{
    QStringList parts = modifierNames(modifiers, scope);
    parts << key;
    return parts.join(QLatin1Char('+'));
}

QString ShortcutLabel::spoken(ModifierFlags modifiers, const QString &key, ShortcutScope scope)
{
    QStringList words = modifierNames(modifiers, scope);
    // Done before the key is added, because the replacement also matches inside words and would
    // alter a key's own text.
    words.replaceInStrings(QStringLiteral("Ctrl"), QStringLiteral("Control"));
    words << key;
    return words.join(QLatin1Char(' '));
}

QString ShortcutLabel::fromGlyphs(const QString &glyphs, ShortcutScope scope)
{
    QString result;
    ModifierFlags held;
    QString key;
    // Writes out the chord gathered so far and resets for the next; with nothing gathered it adds
    // nothing, so a leading ellipsis gains no stray "+".
    const auto flush = [&] {
        if (!held.isEmpty() || !key.isEmpty())
            result += text(held, key, scope);
        held = {};
        key.clear();
    };
    for (const QChar c : glyphs) {
        if (const auto flag = glyphFlag(c)) {
            // A glyph after a key starts the next chord ("⌘A⌘B").
            if (!key.isEmpty())
                flush();
            held.insert(*flag);
        } else if (c == QChar(ellipsis)) {
            // The ellipsis closes a chord and is copied through: globally "⌘1…⌘9" yields
            // "Super+1", "…", then "Super+9".
            flush();
            result += c;
        } else {
            // Keys may span several characters, so "Ctrl+F" gathers whole with no modifiers held
            // and comes back unchanged.
            key += c;
        }
    }
    flush();
    return result;
}

} // namespace ferrick::core
