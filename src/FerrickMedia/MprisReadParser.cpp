/*
 * Turns the read's JSON answer into a reading, testing it from the outside in: a valid JSON
 * object, no error, loaded, an item, then a title. The first test that fails settles the kind, so
 * a Line is built only from an answer that passed them all. That line is a fresh object in the
 * form NowPlayingDecoder reads, with client renamed to bundleIdentifier and the numbers normalised
 * by number().
 */
#include "FerrickMedia/MprisReadParser.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>


#include <cmath>
#include <optional>

namespace ferrick::media {

namespace {

// A JSON number (not a Boolean), or a string whose whole text reads as one; finite only.
std::optional<double> number(const QJsonValue &value)
{
    double result = 0;
    if (value.isDouble()) {
        result = value.toDouble();
    } else if (value.isString()) {
        const QString text = value.toString();
        if (text.isEmpty() || text.at(0).isSpace())
            return std::nullopt;
        bool ok = false;
        result = text.toDouble(&ok);
        if (!ok)
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (!std::isfinite(result))
        return std::nullopt;
    return result;
}

constexpr double referenceDate = 978307200; // 2001-01-01T00:00:00Z in seconds since 1970

} // namespace

NowPlayingReading MprisReadParser::parse(const QString &output)
{
    using Kind = NowPlayingReading::Kind;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(output.trimmed().toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {Kind::Unreadable, {}};
    const QJsonObject answer = document.object();
    if (answer.contains(QStringLiteral("err")))
        return {Kind::Unreadable, {}};
    // Needs the Boolean true itself: a missing member, 1 or the string "true" gives Unreadable.
    if (answer.value(QStringLiteral("loaded")) != QJsonValue(true))
        return {Kind::Unreadable, {}};
    if (answer.value(QStringLiteral("itemNil")) == QJsonValue(true))
        return {Kind::NothingPlaying, {}};
    const QJsonValue title = answer.value(QStringLiteral("title"));
    if (!title.isString() || title.toString().isEmpty())
        return {Kind::NothingPlaying, {}};

    auto text = [&answer](const char *key) {
        const QJsonValue value = answer.value(QLatin1String(key));
        return value.isString() ? value.toString() : QString();
    };
    QJsonObject payload;
    payload.insert(QStringLiteral("title"), title);
    payload.insert(QStringLiteral("artist"), text("artist"));
    payload.insert(QStringLiteral("album"), text("album"));
    payload.insert(QStringLiteral("bundleIdentifier"), text("client"));
    const bool playing = answer.value(QStringLiteral("isPlaying")) == QJsonValue(true);
    payload.insert(QStringLiteral("playing"), playing);
    // A numeric string such as "12.5" goes out as a number, since the decoder refuses strings
    // here; an unreadable value is left out, so the decoder's default applies.
    for (const char *key : {"duration", "elapsedTime", "playbackRate"})
        if (const std::optional<double> value = number(answer.value(QLatin1String(key))))
            payload.insert(QLatin1String(key), *value);
    const std::optional<double> rate = number(answer.value(QStringLiteral("playbackRate")));
    // Replaces a zero or negative rate inserted by the loop, with which the position would stand
    // still while playing.
    if (playing && (!rate || *rate <= 0))
        payload.insert(QStringLiteral("playbackRate"), 1);
    if (const std::optional<double> stamp = number(answer.value(QStringLiteral("timestamp")))) {
        const double unix = referenceDate + *stamp;
        // Keeps the year within 0001 to 9999, so it has the four digits the decoder's pattern
        // expects, and keeps the cast below in range.
        if (unix >= -62135596800.0 && unix <= 253402300799.0) {
            const QDateTime time = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::floor(unix * 1000)),
                                                                  Qt::UTC);
            payload.insert(QStringLiteral("timestamp"), time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")));
        }
    }
    return {Kind::Line, QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact))};
}

} // namespace ferrick::media
