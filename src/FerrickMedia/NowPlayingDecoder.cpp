/*
 * Decodes one now-playing line in two steps: readRaw collects the members with their types
 * checked, then decode fills in defaults and builds the track. Keeping the values optional in
 * between lets decode tell an absent member from a given zero. A wrong type rejects the whole
 * object, whereas an unreadable timestamp or artwork costs only that value.
 */
#include "FerrickMedia/NowPlayingDecoder.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace ferrick::media {

namespace {

struct Raw {
    std::optional<QString> title, artist, album, timestamp, bundleIdentifier, artworkData;
    std::optional<double> duration, elapsedTime, playbackRate;
    std::optional<bool> playing;
};

// One member: absent or null gives none; the wrong type fails the whole object.
bool readString(const QJsonObject &object, const char *key, std::optional<QString> &out)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isString())
        return false;
    out = value.toString();
    return true;
}

bool readNumber(const QJsonObject &object, const char *key, std::optional<double> &out)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isDouble())
        return false;
    out = value.toDouble();
    return true;
}

bool readBool(const QJsonObject &object, const char *key, std::optional<bool> &out)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isBool())
        return false;
    out = value.toBool();
    return true;
}

// Stops at the first member of the wrong type. An object with none of these members still yields a
// Raw, empty throughout, so the caller has to check the title.
std::optional<Raw> readRaw(const QJsonObject &object)
{
    Raw raw;
    if (readString(object, "title", raw.title) && readString(object, "artist", raw.artist)
        && readString(object, "album", raw.album) && readNumber(object, "duration", raw.duration)
        && readNumber(object, "elapsedTime", raw.elapsedTime) && readString(object, "timestamp", raw.timestamp)
        && readNumber(object, "playbackRate", raw.playbackRate) && readBool(object, "playing", raw.playing)
        && readString(object, "bundleIdentifier", raw.bundleIdentifier)
        && readString(object, "artworkData", raw.artworkData))
        return raw;
    return std::nullopt;
}

std::optional<double> readTimestamp(const QString &text)
{
    // RFC 3339 with a zone designator, with or without fractional seconds.
    static const QRegularExpression shape(QStringLiteral(
        R"(^\d{4}-\d{2}-\d{2}[Tt]\d{2}:\d{2}:\d{2}(\.\d+)?([Zz]|[+-]\d{2}:\d{2})$)"));
    // The shape is checked first because Qt's ISO parsing also takes text without a zone, as local
    // time.
    if (!shape.match(text).hasMatch())
        return std::nullopt;
    // Upper case turns the t and z that the pattern admits into T and Z.
    const QDateTime time = QDateTime::fromString(text.toUpper(), Qt::ISODateWithMs);
    // The pattern only counts digits: month 13 passes it and is refused here.
    if (!time.isValid())
        return std::nullopt;
    return static_cast<double>(time.toMSecsSinceEpoch()) / 1000.0;
}

} // namespace

// True for {} as well, for which decode gives no track, so an empty report can be told from text
// that is not a JSON object.
bool NowPlayingDecoder::isJsonObject(const QString &line)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line.trimmed().toUtf8(), &error);
    return error.error == QJsonParseError::NoError && document.isObject();
}

std::optional<TrackInfo> NowPlayingDecoder::decode(const QString &line, double now)
{
    const QString trimmed = line.trimmed();
    if (!trimmed.startsWith(QLatin1Char('{')))
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(trimmed.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject top = document.object();

    // The envelope decodes when its payload is absent, null or a readable object;
    // only a present payload is used. Anything else is read as the object itself.
    std::optional<Raw> raw;
    const QJsonValue payload = top.value(QStringLiteral("payload"));
    if (payload.isObject())
        raw = readRaw(payload.toObject());
    // Falls back to the top level when payload is no object or has a wrongly typed member. A
    // readable payload without a title does not fall back: {"payload":{},"title":"A"} gives no
    // track.
    if (!raw)
        raw = readRaw(top);
    if (!raw || !raw->title || raw->title->isEmpty())
        return std::nullopt;

    TrackInfo track;
    track.title = *raw->title;
    track.artist = raw->artist.value_or(QString());
    track.album = raw->album.value_or(QString());
    track.bundleIdentifier = raw->bundleIdentifier.value_or(QString());
    track.duration = raw->duration.value_or(0);
    track.elapsedTime = raw->elapsedTime.value_or(0);
    track.isPlaying = raw->playing.value_or(false);
    // Reads track.isPlaying, so it must come after that assignment. A given rate of 0 is kept even
    // while playing.
    track.playbackRate = raw->playbackRate.value_or(track.isPlaying ? 1 : 0);
    if (raw->artworkData && !raw->artworkData->isEmpty()) {
        // Artwork that fails to decode or contains a line feed is dropped, and the track is still
        // returned without it.
        const auto decoded = QByteArray::fromBase64Encoding(raw->artworkData->toLatin1(),
                                                            QByteArray::AbortOnBase64DecodingErrors);
        // Latin-1 turns characters beyond it into '?', which the strict decoder refuses.
        if (decoded && !raw->artworkData->contains(QLatin1Char('\n')))
            track.artworkData = *decoded;
    }
    track.capturedAt = raw->timestamp ? readTimestamp(*raw->timestamp).value_or(now) : now;
    return track;
}

} // namespace ferrick::media
