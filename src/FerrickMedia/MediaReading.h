#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace ferrick::media {

/// The transport commands a reader carries to the player.
enum class MediaCommand { Play, Pause, TogglePlayPause, NextTrack, PreviousTrack };

/// "play", "pause", "toggle-play-pause", "next-track", "previous-track".
QString rawValue(MediaCommand command);
/// The command of a raw value; none for any other text.
std::optional<MediaCommand> mediaCommandFrom(const QString &raw);

/// A source of now-playing lines that also carries commands. Every callback
/// comes on the main thread; everything is called there.
class MediaReading
{
public:
    virtual ~MediaReading() = default;

    /// Begins reading: each line goes to `onLine`; `onTerminate` is told when
    /// reading ended by itself (never after stop()).
    virtual void start(std::function<void(const QString &)> onLine, std::function<void()> onTerminate) = 0;
    virtual void stop() = 0;
    virtual void send(MediaCommand command) = 0;
    virtual void setSpeed(double rate) = 0;
    /// Moves the position to `seconds`.
    virtual void seek(double seconds) = 0;
    /// Reads again at once / shortly; readers that stream do nothing.
    virtual void refreshNow() {}
    virtual void refreshSoon() {}
    virtual void setPanelOpen(bool) {}

protected:
    MediaReading() = default;
    MediaReading(const MediaReading &) = delete;
    MediaReading &operator=(const MediaReading &) = delete;
};

} // namespace ferrick::media
