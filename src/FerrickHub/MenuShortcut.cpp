/*
 * Brings the key bindings of two toolkits into one display form. format first cuts out the binding
 * itself, then reads it as the "<Control>s" form if it starts with "<" and as the "Ctrl+S" form
 * otherwise. Both ways collect the modifiers as bits and end in compose, which fixes their order
 * whatever the input's was. A modifier name that is not known rejects the whole binding, so no
 * shortcut is shown with a part left out.
 */
#include "FerrickHub/MenuShortcut.h"

#include <QHash>
#include <QStringList>

namespace ferrick::hub {

namespace {

// One bit each, so a repeated modifier counts once and sets combine with |: Ctrl and Shift give 1
// | 4 = 5.
enum Modifier { Ctrl = 1, Alt = 2, Shift = 4, Meta = 8 };

// Ignores case and folds several names into one modifier: "Primary", "ctl" and "Control" all give
// Ctrl.
std::optional<Modifier> modifierNamed(QString name)
{
    name = name.toLower();
    if (name == QStringLiteral("control") || name == QStringLiteral("ctrl") || name == QStringLiteral("primary")
        || name == QStringLiteral("ctl"))
        return Ctrl;
    if (name == QStringLiteral("alt") || name == QStringLiteral("mod1"))
        return Alt;
    if (name == QStringLiteral("shift"))
        return Shift;
    if (name == QStringLiteral("meta") || name == QStringLiteral("super") || name == QStringLiteral("mod4")
        || name == QStringLiteral("hyper"))
        return Meta;
    return std::nullopt;
}

QString keyName(const QString &key)
{
    // X key names of the keys menus use, as Qt writes them.
    static const QHash<QString, QString> names{
        {QStringLiteral("plus"), QStringLiteral("+")},          {QStringLiteral("minus"), QStringLiteral("-")},
        {QStringLiteral("equal"), QStringLiteral("=")},         {QStringLiteral("comma"), QStringLiteral(",")},
        {QStringLiteral("period"), QStringLiteral(".")},        {QStringLiteral("slash"), QStringLiteral("/")},
        {QStringLiteral("backslash"), QStringLiteral("\\")},    {QStringLiteral("semicolon"), QStringLiteral(";")},
        {QStringLiteral("apostrophe"), QStringLiteral("'")},    {QStringLiteral("grave"), QStringLiteral("`")},
        {QStringLiteral("bracketleft"), QStringLiteral("[")},   {QStringLiteral("bracketright"), QStringLiteral("]")},
        {QStringLiteral("space"), QStringLiteral("Space")},     {QStringLiteral("Return"), QStringLiteral("Return")},
        {QStringLiteral("KP_Enter"), QStringLiteral("Enter")},  {QStringLiteral("Escape"), QStringLiteral("Esc")},
        {QStringLiteral("Delete"), QStringLiteral("Del")},      {QStringLiteral("BackSpace"), QStringLiteral("Backspace")},
        {QStringLiteral("Insert"), QStringLiteral("Ins")},      {QStringLiteral("Page_Up"), QStringLiteral("PgUp")},
        {QStringLiteral("Page_Down"), QStringLiteral("PgDown")}, {QStringLiteral("Tab"), QStringLiteral("Tab")},
    };
    // The lookup minds case: "Delete" becomes "Del", while "delete" is not found and falls through
    // to "Delete".
    const auto it = names.constFind(key);
    if (it != names.constEnd())
        return *it;
    if (key.size() == 1)
        return key.toUpper();
    // Reads the first character, so the key must not be empty; format checks that before both
    // calls of compose. "home" becomes "Home".
    return key.at(0).toUpper() + key.mid(1);
}

QString compose(int modifiers, const QString &key)
{
    QStringList parts;
    if (modifiers & Ctrl)
        parts << QStringLiteral("Ctrl");
    if (modifiers & Alt)
        parts << QStringLiteral("Alt");
    if (modifiers & Shift)
        parts << QStringLiteral("Shift");
    if (modifiers & Meta)
        parts << QStringLiteral("Meta");
    parts << keyName(key);
    return parts.join(QLatin1Char('+'));
}

} // namespace

std::optional<QString> MenuShortcut::format(const QString &keyBinding)
{
    QString binding = keyBinding.trimmed();
    // GTK: "mnemonic;path;accelerator"; the accelerator is what the item's shortcut is.
    if (binding.contains(QLatin1Char(';')))
        binding = binding.section(QLatin1Char(';'), -1).trimmed();
    // Also catches a GTK binding whose last part is empty, such as "s;f;".
    if (binding.isEmpty())
        return std::nullopt;

    int modifiers = 0;
    if (binding.startsWith(QLatin1Char('<'))) {
        // Each pass takes one modifier off the front. "<Control><Shift>s" has its first ">" at 8,
        // so the name is the 7 characters from 1; the second pass leaves "s" with modifiers 5,
        // shown as "Ctrl+Shift+S".
        while (binding.startsWith(QLatin1Char('<'))) {
            const qsizetype close = binding.indexOf(QLatin1Char('>'));
            if (close < 0)
                return std::nullopt;
            const std::optional<Modifier> modifier = modifierNamed(binding.mid(1, close - 1));
            if (!modifier)
                return std::nullopt;
            modifiers |= *modifier;
            binding = binding.mid(close + 1);
        }
        // Modifiers alone, such as "<Alt>", make no shortcut.
        if (binding.isEmpty())
            return std::nullopt;
        return compose(modifiers, binding);
    }

    // "Ctrl+Shift+S", and "Ctrl++" for the plus key.
    QString key;
    // Here "+" is both separator and key, so this case goes first: "Ctrl++" loses two characters
    // and leaves "Ctrl", a lone "+" loses one and leaves nothing.
    if (binding.endsWith(QStringLiteral("++")) || binding == QStringLiteral("+")) {
        key = QStringLiteral("+");
        binding.chop(binding == QStringLiteral("+") ? 1 : 2);
    } else {
        // "Ctrl+Shift+S" gives the key "S"; cutting it and the separator before it leaves
        // "Ctrl+Shift" for the loop below.
        key = binding.section(QLatin1Char('+'), -1);
        binding.chop(key.size());
        if (binding.endsWith(QLatin1Char('+')))
            binding.chop(1);
    }
    // Reached with an empty key when the binding ends in a separator, as in "Ctrl+".
    if (key.isEmpty())
        return std::nullopt;
    // For a key alone, such as "F5", nothing is left to split and the loop does not run.
    for (const QString &name : binding.split(QLatin1Char('+'), Qt::SkipEmptyParts)) {
        const std::optional<Modifier> modifier = modifierNamed(name.trimmed());
        if (!modifier)
            return std::nullopt;
        modifiers |= *modifier;
    }
    return compose(modifiers, key);
}

} // namespace ferrick::hub
