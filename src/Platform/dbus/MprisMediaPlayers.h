#pragma once

#include "Platform/MediaPlayers.h"

#include <QDBusConnection>
#include <QObject>

namespace ferrick::platform {

/// The session's MPRIS players (org.mpris.MediaPlayer2.*). Every call is
/// asynchronous with a deadline of half a second; pause and play are sent to
/// the connection that owned the player when it was seen. Main thread;
/// answers due after the object is gone are dropped.
class MprisMediaPlayers final : public MediaPlayers
{
public:
    explicit MprisMediaPlayers(QDBusConnection bus = QDBusConnection::sessionBus());
    ~MprisMediaPlayers() override;

    void playingPlayers(std::function<void(std::vector<MediaPlayerIdentity>)> done) override;
    void isPlaying(const MediaPlayerIdentity &player, std::function<void(std::optional<bool>)> done) override;
    void pause(const MediaPlayerIdentity &player) override;
    void play(const MediaPlayerIdentity &player) override;

private:
    void send(const MediaPlayerIdentity &player, const QString &method);

    QDBusConnection m_bus;
    QObject m_context; // parent of the calls in flight: gone with them
};

} // namespace ferrick::platform
