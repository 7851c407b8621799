#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace ferrick::media::adapter {

/// What the helper learnt of one MPRIS player that answered.
struct PlayerState {
    QString busName;
    /// The desktop entry's id; empty when the player gives none.
    QString desktopEntry;
    QString playbackStatus;
    QString title;
    QStringList artists;
    QString album;
    /// mpris:length and Position, in microseconds.
    std::optional<double> lengthMicroseconds;
    std::optional<double> positionMicroseconds;
    std::optional<double> rate;
    std::optional<double> minimumRate;
    std::optional<double> maximumRate;
    /// mpris:trackid; empty when absent.
    QString trackId;
    QString artUrl;
};

/// The player every verb acts on: Playing before Paused before the rest, then
/// the lowest bus name; a player without a title is none. None when none fits.
std::optional<PlayerState> choosePlayer(std::vector<PlayerState> players);

/// The desktop entry's id, else what follows "org.mpris.MediaPlayer2." in the bus name.
QString identifierOf(const PlayerState &player);

/// The stream's line (without its line feed): a full now-playing object, or
/// "{}" without a player. `readAt` is seconds since 1970.
QByteArray streamLine(const std::optional<PlayerState> &player, const std::optional<QByteArray> &art, double readAt);

/// Whether `rate` may be set on the player (MinimumRate … MaximumRate, both
/// 1 when the player gives none); a reason when not.
std::optional<QString> refuseRate(const PlayerState &player, double rate);

/// The µs position a `seek` asks for, as the Seek offset from the current position.
double seekOffset(const PlayerState &player, qint64 targetMicroseconds);

} // namespace ferrick::media::adapter
