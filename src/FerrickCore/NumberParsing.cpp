#include "FerrickCore/NumberParsing.h"

#include <QByteArray>

#include <charconv>
#include <system_error>

namespace ferrick::core::NumberParsing {

namespace {

/// The text as ASCII, with a leading "+" dropped (from_chars takes only "-").
/// Nothing when a character is not ASCII or the text is empty after the sign.
std::optional<QByteArray> asciiWithoutPlus(QStringView text)
{
    if (text.startsWith(QLatin1Char('+'))) {
        text = text.mid(1);
        // "+-5" must not read as -5.
        if (text.startsWith(QLatin1Char('-')))
            return std::nullopt;
    }
    if (text.isEmpty())
        return std::nullopt;
    QByteArray bytes;
    bytes.reserve(text.size());
    for (QChar c : text) {
        if (c.unicode() > 0x7f)
            return std::nullopt;
        bytes.append(char(c.unicode()));
    }
    return bytes;
}

} // namespace

std::optional<qint64> parseInteger(QStringView text)
{
    const auto bytes = asciiWithoutPlus(text);
    if (!bytes)
        return std::nullopt;
    const char *first = bytes->constData();
    const char *last = first + bytes->size();
    qint64 value = 0;
    const auto [end, error] = std::from_chars(first, last, value, 10);
    if (error != std::errc() || end != last)
        return std::nullopt;
    return value;
}

std::optional<double> parseDouble(QStringView text)
{
    const auto bytes = asciiWithoutPlus(text);
    if (!bytes)
        return std::nullopt;
    const char *first = bytes->constData();
    const char *last = first + bytes->size();
    double value = 0;
    const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
    if (error != std::errc() || end != last)
        return std::nullopt;
    return value;
}

} // namespace ferrick::core::NumberParsing
