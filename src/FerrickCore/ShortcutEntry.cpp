/*
 * Rewrites a shortcut's label as speakable words, converting glyphs first so that the later steps
 * meet key names alone.
 */
#include "FerrickCore/ShortcutEntry.h"

#include "FerrickCore/ShortcutLabel.h"

#include <QRegularExpression>
#include <QStringList>

namespace ferrick::core {

QString ShortcutEntry::spokenKeys() const
{
    QString text = ShortcutLabel::fromGlyphs(keys, ShortcutScope::Global);
    text.replace(QLatin1Char('+'), QLatin1Char(' '));
    text.replace(QStringLiteral("\u2026"), QStringLiteral(" to "));
    QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Anchored to match whole words: "Ctrl 1 to Ctrl 9" becomes "Control 1 to Control 9".
    words.replaceInStrings(QRegularExpression(QStringLiteral("^Ctrl$")), QStringLiteral("Control"));
    return words.join(QLatin1Char(' '));
}

} // namespace ferrick::core
