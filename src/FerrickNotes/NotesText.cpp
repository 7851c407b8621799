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

namespace {

const QLatin1StringView nilIdentifier("00000000-0000-0000-0000-000000000000");

template<typename Text>
std::optional<QUuid> parsed(Text text)
{
    const QUuid id = QUuid::fromString(text);
    if (id.isNull() && text != nilIdentifier)
        return std::nullopt;
    return id;
}

} // namespace

std::optional<QUuid> parseIdentifier(const QString &text)
{
    // Only the bare 36-character form counts, as stored; braces are no identifier.
    if (text.size() != 36)
        return std::nullopt;
    return parsed(QStringView(text));
}

std::optional<QUuid> parseIdentifier(QByteArrayView utf8)
{
    // 36 bytes are 36 characters only when every one is ASCII; any other
    // character is no part of an identifier either.
    if (utf8.size() != 36)
        return std::nullopt;
    for (const char c : utf8)
        if (static_cast<unsigned char>(c) >= 0x80)
            return std::nullopt;
    return parsed(QLatin1StringView(utf8.data(), utf8.size()));
}

} // namespace ferrick::notes::NotesText
