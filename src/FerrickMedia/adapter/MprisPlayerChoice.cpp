/*
 * Picks the player to act on and describes it as a stream line in the form NowPlayingDecoder
 * reads; it also checks rates and works out seek offsets for a player. Choice and identifier go
 * through the helpers in MprisReadAnswer after converting the Qt strings, so the stream and the
 * one-shot read follow the same rules.
 */
#include "FerrickMedia/adapter/MprisPlayerChoice.h"

#include "FerrickMedia/adapter/MprisReadAnswer.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace ferrick::media::adapter {

std::optional<PlayerState> choosePlayer(std::vector<PlayerState> players)
{
    return choosePlayerBy(std::move(players),
                          [](const PlayerState &player) { return playbackRank(player.playbackStatus.toStdString()); });
}

QString identifierOf(const PlayerState &player)
{
    return QString::fromStdString(identifierOf(player.desktopEntry.toStdString(), player.busName.toStdString()));
}

QByteArray streamLine(const std::optional<PlayerState> &player, const std::optional<QByteArray> &art, double readAt)
{
    // An empty object is still valid JSON, and the decoder gives no track for it.
    if (!player)
        return QByteArrayLiteral("{}");
    QJsonObject line;
    line.insert(QStringLiteral("title"), player->title);
    line.insert(QStringLiteral("artist"), player->artists.join(QStringLiteral(", ")));
    line.insert(QStringLiteral("album"), player->album);
    // An unknown length or position is left out rather than written as 0.
    if (player->lengthMicroseconds)
        line.insert(QStringLiteral("duration"), *player->lengthMicroseconds / 1e6);
    if (player->positionMicroseconds)
        line.insert(QStringLiteral("elapsedTime"), *player->positionMicroseconds / 1e6);
    const bool playing = player->playbackStatus == QLatin1String("Playing");
    line.insert(QStringLiteral("playing"), playing);
    // A player that is not playing gets rate 0 whatever it reports, so its position is not
    // advanced.
    line.insert(QStringLiteral("playbackRate"), playing ? player->rate.value_or(1) : 0);
    line.insert(QStringLiteral("timestamp"),
                QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::floor(readAt * 1000)), Qt::UTC)
                    .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")));
    line.insert(QStringLiteral("bundleIdentifier"), identifierOf(*player));
    if (art && !art->isEmpty())
        line.insert(QStringLiteral("artworkData"), QString::fromLatin1(art->toBase64()));
    return QJsonDocument(line).toJson(QJsonDocument::Compact);
}

std::optional<QString> refuseRate(const PlayerState &player, double rate)
{
    const double minimum = player.minimumRate.value_or(1);
    const double maximum = player.maximumRate.value_or(1);
    // NaN would slip through both comparisons, hence the finite test. When the player gives no
    // limits, only rate 1 passes.
    if (!std::isfinite(rate) || rate < minimum || rate > maximum)
        return QStringLiteral("rate %1 is outside what the player allows (%2 to %3)")
            .arg(rate)
            .arg(minimum)
            .arg(maximum);
    return std::nullopt;
}

double seekOffset(const PlayerState &player, qint64 targetMicroseconds)
{
    // The offset is relative: target 30000000 from position 12000000 gives 18000000, and an
    // earlier target gives a negative offset. An unknown position counts as 0.
    return static_cast<double>(targetMicroseconds) - player.positionMicroseconds.value_or(0);
}

} // namespace ferrick::media::adapter
