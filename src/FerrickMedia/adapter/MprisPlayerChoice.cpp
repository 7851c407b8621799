#include "FerrickMedia/adapter/MprisPlayerChoice.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>


#include <algorithm>
#include <cmath>

namespace ferrick::media::adapter {

namespace {

int statusRank(const QString &status)
{
    if (status == QLatin1String("Playing"))
        return 0;
    if (status == QLatin1String("Paused"))
        return 1;
    return 2;
}

constexpr double referenceDate = 978307200; // 2001-01-01T00:00:00Z

} // namespace

std::optional<PlayerState> choosePlayer(std::vector<PlayerState> players)
{
    std::erase_if(players, [](const PlayerState &player) { return player.title.isEmpty(); });
    if (players.empty())
        return std::nullopt;
    return *std::min_element(players.begin(), players.end(), [](const PlayerState &a, const PlayerState &b) {
        const int rankA = statusRank(a.playbackStatus), rankB = statusRank(b.playbackStatus);
        return rankA != rankB ? rankA < rankB : a.busName < b.busName;
    });
}

QString identifierOf(const PlayerState &player)
{
    if (!player.desktopEntry.isEmpty())
        return player.desktopEntry;
    static const QString prefix = QStringLiteral("org.mpris.MediaPlayer2.");
    return player.busName.startsWith(prefix) ? player.busName.mid(prefix.size()) : player.busName;
}

QByteArray streamLine(const std::optional<PlayerState> &player, const std::optional<QByteArray> &art, double readAt)
{
    if (!player)
        return QByteArrayLiteral("{}");
    QJsonObject line;
    line.insert(QStringLiteral("title"), player->title);
    line.insert(QStringLiteral("artist"), player->artists.join(QStringLiteral(", ")));
    line.insert(QStringLiteral("album"), player->album);
    if (player->lengthMicroseconds)
        line.insert(QStringLiteral("duration"), *player->lengthMicroseconds / 1e6);
    if (player->positionMicroseconds)
        line.insert(QStringLiteral("elapsedTime"), *player->positionMicroseconds / 1e6);
    const bool playing = player->playbackStatus == QLatin1String("Playing");
    line.insert(QStringLiteral("playing"), playing);
    line.insert(QStringLiteral("playbackRate"), playing ? player->rate.value_or(1) : 0);
    line.insert(QStringLiteral("timestamp"),
                QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::floor(readAt * 1000)), Qt::UTC)
                    .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")));
    line.insert(QStringLiteral("bundleIdentifier"), identifierOf(*player));
    if (art && !art->isEmpty())
        line.insert(QStringLiteral("artworkData"), QString::fromLatin1(art->toBase64()));
    return QJsonDocument(line).toJson(QJsonDocument::Compact);
}

QByteArray readAnswer(bool loaded, const std::optional<PlayerState> &player, double readAt,
                      const std::optional<QString> &err)
{
    QJsonObject answer;
    answer.insert(QStringLiteral("loaded"), loaded);
    answer.insert(QStringLiteral("itemNil"), !player.has_value());
    if (player) {
        answer.insert(QStringLiteral("title"), player->title);
        answer.insert(QStringLiteral("artist"), player->artists.join(QStringLiteral(", ")));
        answer.insert(QStringLiteral("album"), player->album);
        answer.insert(QStringLiteral("client"), identifierOf(*player));
        const bool playing = player->playbackStatus == QLatin1String("Playing");
        answer.insert(QStringLiteral("isPlaying"), playing);
        answer.insert(QStringLiteral("duration"),
                      player->lengthMicroseconds ? QJsonValue(*player->lengthMicroseconds / 1e6) : QJsonValue());
        answer.insert(QStringLiteral("elapsedTime"),
                      player->positionMicroseconds ? QJsonValue(*player->positionMicroseconds / 1e6) : QJsonValue());
        answer.insert(QStringLiteral("playbackRate"), playing ? player->rate.value_or(1) : 0);
        answer.insert(QStringLiteral("timestamp"), readAt - referenceDate);
    }
    if (err)
        answer.insert(QStringLiteral("err"), err->left(120));
    return QJsonDocument(answer).toJson(QJsonDocument::Compact);
}

std::optional<QString> refuseRate(const PlayerState &player, double rate)
{
    const double minimum = player.minimumRate.value_or(1);
    const double maximum = player.maximumRate.value_or(1);
    if (!std::isfinite(rate) || rate < minimum || rate > maximum)
        return QStringLiteral("rate %1 is outside what the player allows (%2 to %3)")
            .arg(rate)
            .arg(minimum)
            .arg(maximum);
    return std::nullopt;
}

double seekOffset(const PlayerState &player, qint64 targetMicroseconds)
{
    return static_cast<double>(targetMicroseconds) - player.positionMicroseconds.value_or(0);
}

} // namespace ferrick::media::adapter
