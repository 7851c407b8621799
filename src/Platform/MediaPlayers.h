#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace ferrick::platform {

/// One media player on the session: its well-known name and the connection
/// that owned it when it was seen, so a player that quit and was replaced
/// under the same name is never taken for the one that was paused.
struct MediaPlayerIdentity {
    QString busName;
    QString owner;
    friend bool operator==(const MediaPlayerIdentity &, const MediaPlayerIdentity &) = default;
    friend bool operator<(const MediaPlayerIdentity &a, const MediaPlayerIdentity &b)
    {
        return a.busName == b.busName ? a.owner < b.owner : a.busName < b.busName;
    }
};

/// The desktop's media players. Answers arrive on the main thread, exactly
/// once, within a short deadline; nothing blocks the main thread.
class MediaPlayers
{
public:
    virtual ~MediaPlayers() = default;
    MediaPlayers(const MediaPlayers &) = delete;
    MediaPlayers &operator=(const MediaPlayers &) = delete;

    /// The players playing now; empty when none answered in time.
    virtual void playingPlayers(std::function<void(std::vector<MediaPlayerIdentity>)> done) = 0;
    /// Whether the player plays now; none when it is gone or did not answer.
    virtual void isPlaying(const MediaPlayerIdentity &player, std::function<void(std::optional<bool>)> done) = 0;
    /// Fire and forget; a player that is gone ignores it.
    virtual void pause(const MediaPlayerIdentity &player) = 0;
    virtual void play(const MediaPlayerIdentity &player) = 0;

protected:
    MediaPlayers() = default;
};

} // namespace ferrick::platform
