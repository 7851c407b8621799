#include "FerrickNotes/NotesText.h"

#include <QRegularExpression>

#include <array>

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

/// The value of each hexadecimal digit among the first 256 characters; -1 for any other.
constexpr std::array<signed char, 256> hexDigits = [] {
    std::array<signed char, 256> digits{};
    digits.fill(-1);
    for (int c = 0; c < 10; ++c)
        digits['0' + c] = static_cast<signed char>(c);
    for (int c = 0; c < 6; ++c) {
        digits['a' + c] = static_cast<signed char>(10 + c);
        digits['A' + c] = static_cast<signed char>(10 + c);
    }
    return digits;
}();

int hexDigit(char16_t c)
{
    return c < 256 ? hexDigits[c] : -1;
}

// The bare 36-character form, 8-4-4-4-12 hexadecimal digits of either case
// joined by hyphens, read by hand: a search reads one per note and per line,
// and QUuid::fromString took longer than the rest of reading a line.
template<typename Char>
std::optional<QUuid> parsed(const Char *text, qsizetype size)
{
    if (size != 36)
        return std::nullopt;
    uchar bytes[16];
    int at = 0;
    for (int i = 0; i < 36;) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != Char('-'))
                return std::nullopt;
            ++i;
            continue;
        }
        const int high = hexDigit(char16_t(text[i]));
        const int low = hexDigit(char16_t(text[i + 1]));
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes[at++] = uchar(high << 4 | low);
        i += 2;
    }
    return QUuid::fromRfc4122(QByteArrayView(bytes, 16));
}

} // namespace

std::optional<QUuid> parseIdentifier(const QString &text)
{
    // Only the bare 36-character form counts, as stored; braces are no identifier.
    return parsed(text.utf16(), text.size());
}

std::optional<QUuid> parseIdentifier(QByteArrayView utf8)
{
    // A byte of a non-ASCII character is no hexadecimal digit and no hyphen.
    return parsed(reinterpret_cast<const uchar *>(utf8.data()), utf8.size());
}

} // namespace ferrick::notes::NotesText
