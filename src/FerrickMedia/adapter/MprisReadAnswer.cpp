/*
 * Builds the one-shot read's JSON answer with the standard library alone. readAnswer writes the
 * members into a sorted map as finished JSON text and then joins them, which puts the keys in
 * order whatever the order of the calls. Strings go through appendString, which escapes and can
 * cut them, and numbers through appendNumber, which hands non-integral values to shortestDouble.
 * MprisReadParser reads the result.
 */
#include "FerrickMedia/adapter/MprisReadAnswer.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>

namespace ferrick::media::adapter {

namespace {

constexpr std::string_view prefix = "org.mpris.MediaPlayer2.";
constexpr double referenceDate = 978307200; // 2001-01-01T00:00:00Z

// Expects a value from 0 to 15 and gives a lower-case digit.
char hexDigit(unsigned value)
{
    return static_cast<char>(value < 10 ? '0' + value : 'a' + value - 10);
}

void appendUnitEscape(std::string &out, unsigned unit)
{
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4)
        out += hexDigit((unit >> shift) & 0xF);
}

/// Bytes of the UTF-8 sequence that `lead` starts.
std::size_t sequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if (lead >= 0xF0)
        return 4;
    if (lead >= 0xE0)
        return 3;
    return 2;
}

} // namespace

std::string identifierOf(std::string_view desktopEntry, std::string_view busName)
{
    if (!desktopEntry.empty())
        return std::string(desktopEntry);
    return std::string(busName.starts_with(prefix) ? busName.substr(prefix.size()) : busName);
}

std::optional<ReadPlayer> chooseReadPlayer(std::vector<ReadPlayer> players)
{
    return choosePlayerBy(std::move(players), [](const ReadPlayer &player) { return playbackRank(player.playbackStatus); });
}

namespace json {

void appendString(std::string &out, std::string_view utf8, std::size_t maxUtf16Units)
{
    out += '"';
    std::size_t units = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // A sequence cut off by the end of the text is shortened to the bytes that remain. Its
        // length is then below 4, so the four-byte decoding below does not read past the end.
        const std::size_t length = std::min(sequenceLength(lead), utf8.size() - i);
        // Characters that take four UTF-8 bytes lie beyond U+FFFF and need a surrogate pair in
        // UTF-16, so they count as two units.
        const std::size_t width = length == 4 ? 2 : 1;
        if (units + width > maxUtf16Units) {
            if (units < maxUtf16Units && length == 4) {
                // Only the high half of the pair fits: on its own it is no
                // character, so it is written escaped.
                const unsigned scalar = ((lead & 0x07u) << 18) | ((static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu) << 12)
                                        | ((static_cast<unsigned char>(utf8[i + 2]) & 0x3Fu) << 6)
                                        | (static_cast<unsigned char>(utf8[i + 3]) & 0x3Fu);
                appendUnitEscape(out, 0xD800 + ((scalar - 0x10000) >> 10));
            }
            // Leaves only the loop, so the closing quote is still written.
            break;
        }
        units += width;
        // Text beyond ASCII is copied as UTF-8, unescaped.
        if (lead >= 0x80) {
            out.append(utf8.substr(i, length));
        } else if (lead == '"' || lead == '\\') {
            out += '\\';
            out += static_cast<char>(lead);
        } else if (lead < 0x20) {
            switch (lead) {
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                out += "\\u00";
                out += hexDigit(lead >> 4);
                out += hexDigit(lead & 0xF);
            }
        } else {
            out += static_cast<char>(lead);
        }
        i += length;
    }
    out += '"';
}

std::string shortestDouble(double value)
{
    // NaN and infinity are handled first because to_chars writes them without the exponent that is
    // split off below.
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    // Negative zero equals 0 as well, so it loses its sign here.
    if (value == 0)
        return "0";
    // The shortest digits that read back as the value, and where the point goes.
    char buffer[64];
    const std::to_chars_result written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string_view text(buffer, static_cast<std::size_t>(written.ptr - buffer));
    const bool negative = text.front() == '-';
    // Splits the text into bare digits and an exponent: 1234.5 is written as 1.2345e+03, giving
    // digits 12345 and exponent 3.
    const std::size_t e = text.find('e');
    std::string digits;
    for (const char c : text.substr(negative ? 1 : 0, e - (negative ? 1 : 0)))
        if (c != '.')
            digits += c;
    const int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
    // The number of digits before the decimal point, 4 for 1234.5. It is 0 or less for values
    // below 0.1 in magnitude and for 0.1 up to 1, where zeros may have to follow the point.
    const int decpt = exponent + 1;
    const auto digitCount = static_cast<int>(digits.size());
    // Decimal or exponent form, whichever is shorter: the exponent form adds
    // "e", a sign and at least two digits; the decimal form adds zeros.
    int bias = 4;
    // The exponent form needs a point only when there are several digits. That extra character
    // lets the decimal form add one more zero, while a lone digit below 1 gets one fewer.
    if (digitCount <= decpt && digitCount > 1)
        ++bias;
    else if (digitCount == 1 && decpt <= 0)
        --bias;
    // A tie goes to the decimal form. 0.001 has decpt -2 and bias 3, so 3 <= 3 keeps it decimal,
    // whereas 0.0001 needs 4 and becomes 1e-04. Likewise 10000 has decpt 5 <= 1 + 4 and stays,
    // while 100000 becomes 1e+05. A point that falls among the digits adds no zeros, so that case
    // is decimal.
    const bool useDecimal = decpt <= 0 ? 1 - decpt <= bias : decpt <= digitCount ? 0 <= bias : decpt <= digitCount + bias;
    std::string result = negative ? "-" : "";
    if (useDecimal) {
        // Digits 12 with decpt -3 give 0.00012; digits 1 with decpt 5 give 10000; digits 12345
        // with decpt 4 give 1234.5.
        if (decpt <= 0)
            result += "0." + std::string(static_cast<std::size_t>(-decpt), '0') + digits;
        else if (decpt >= digitCount)
            result += digits + std::string(static_cast<std::size_t>(decpt - digitCount), '0');
        else
            result += digits.substr(0, static_cast<std::size_t>(decpt)) + '.' + digits.substr(static_cast<std::size_t>(decpt));
        return result;
    }
    result += digits.front();
    if (digitCount > 1)
        result += '.' + digits.substr(1);
    const int shown = decpt - 1;
    result += shown < 0 ? "e-" : "e+";
    const std::string magnitude = std::to_string(std::abs(shown));
    // Pads the exponent to two digits: 7 is shown as 07, while 100 stays as it is.
    result += (magnitude.size() < 2 ? "0" : "") + magnitude;
    return result;
}

void appendNumber(std::string &out, double value)
{
    // JSON has no notation for NaN or infinity.
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    // Integral values a double holds exactly are written as integers.
    constexpr double exact = 9007199254740992.0; // 2^53
    // The range test comes before the cast, which would be undefined for a value too large for
    // int64. In double arithmetic, -exact - 1 rounds back to -2^53, so both bounds have the same
    // magnitude.
    if (std::trunc(value) == value && value <= exact && value >= -exact - 1) {
        out += std::to_string(static_cast<std::int64_t>(value));
        return;
    }
    out += shortestDouble(value);
}

} // namespace json

std::string readAnswer(bool loaded, const std::optional<ReadPlayer> &player, double readAt,
                       const std::optional<std::string> &err)
{
    // Members in key order, each already written.
    std::map<std::string, std::string> members;
    // Appends to the member's text, as number does for a present value, so a key must be written
    // only once; a second call would run two values together.
    const auto string = [&members](const char *key, std::string_view value, std::size_t limit = std::string_view::npos) {
        json::appendString(members[key], value, limit);
    };
    // A missing value stays visible as null, which MprisReadParser leaves out of its line.
    const auto number = [&members](const char *key, std::optional<double> value) {
        if (value)
            json::appendNumber(members[key], *value);
        else
            members[key] = "null";
    };
    const auto boolean = [&members](const char *key, bool value) { members[key] = value ? "true" : "false"; };
    boolean("loaded", loaded);
    boolean("itemNil", !player.has_value());
    if (player) {
        string("title", player->title);
        std::string artists;
        for (std::size_t i = 0; i < player->artists.size(); ++i)
            artists += (i == 0 ? "" : ", ") + player->artists[i];
        string("artist", artists);
        string("album", player->album);
        string("client", identifierOf(player->desktopEntry, player->busName));
        const bool playing = player->playbackStatus == "Playing";
        boolean("isPlaying", playing);
        number("duration", player->lengthMicroseconds ? std::optional<double>(*player->lengthMicroseconds / 1e6)
                                                      : std::nullopt);
        number("elapsedTime", player->positionMicroseconds ? std::optional<double>(*player->positionMicroseconds / 1e6)
                                                           : std::nullopt);
        number("playbackRate", playing ? player->rate.value_or(1) : 0);
        // Moves the origin from 1970 to 2001, so 978307260 becomes 60; MprisReadParser adds the
        // same constant back.
        number("timestamp", readAt - referenceDate);
    }
    // Added beside whatever the player gave, but MprisReadParser reports an answer containing err
    // as Unreadable even when it has a title.
    if (err)
        string("err", *err, 120);
    std::string answer = "{";
    for (const auto &[key, value] : members) {
        // Only the opening brace is there before the first member, so a longer text means a comma
        // is due.
        if (answer.size() > 1)
            answer += ',';
        json::appendString(answer, key);
        answer += ':';
        answer += value;
    }
    answer += '}';
    return answer;
}

} // namespace ferrick::media::adapter
