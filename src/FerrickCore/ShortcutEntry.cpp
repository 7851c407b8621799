#include "FerrickCore/ShortcutEntry.h"

#include <QStringList>

namespace ferrick::core {

QString ShortcutEntry::spokenKeys() const
{
    QString text = keys;
    text.replace(QStringLiteral("\u2303"), QStringLiteral("Control "));
    text.replace(QStringLiteral("\u2325"), QStringLiteral("Option "));
    text.replace(QStringLiteral("\u21E7"), QStringLiteral("Shift "));
    text.replace(QStringLiteral("\u2318"), QStringLiteral("Command "));
    text.replace(QStringLiteral("\u2026"), QStringLiteral(" to "));
    return text.split(QLatin1Char(' '), Qt::SkipEmptyParts).join(QLatin1Char(' '));
}

} // namespace ferrick::core
