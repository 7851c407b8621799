#include "FerrickNotes/NotesText.h"

#include <QRegularExpression>

namespace ferrick::notes::NotesText {

QString trimmed(const QString &text)
{
    // QChar::isSpace is exactly U+0009…U+000D, U+0085 and the separators (Z*).
    return text.trimmed();
}

bool isBlank(const QString &text)
{
    for (const QChar c : text)
        if (!c.isSpace())
            return false;
    return true;
}

QStringList lines(const QString &text)
{
    static const QRegularExpression lineBreak(QStringLiteral("\\r\\n|[\\n\\x{0B}\\f\\r\\x{85}\\x{2028}\\x{2029}]"));
    return text.split(lineBreak, Qt::SkipEmptyParts);
}

QString identifierText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> parseIdentifier(const QString &text)
{
    // Only the bare 36-character form counts, as stored; braces are no identifier.
    if (text.size() != 36)
        return std::nullopt;
    const QUuid id = QUuid::fromString(text);
    if (id.isNull() && text != QStringLiteral("00000000-0000-0000-0000-000000000000"))
        return std::nullopt;
    return id;
}

} // namespace ferrick::notes::NotesText
