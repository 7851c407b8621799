#pragma once

#include "FerrickCore/Observable.h"
#include "FerrickMedia/MediaReading.h"
#include "FerrickMedia/TrackInfo.h"

#include <functional>
#include <memory>
#include <optional>

namespace ferrick::platform {
class Clock;
}

namespace ferrick::media {

/// The one model of what plays: runs a reader, decodes its lines into
/// `current`, keeps the artwork steady over one line without it, tells
/// `onTrackChange` when another item (or nothing) is reported, carries
/// commands, and shows a seek at once until the reader confirms it (or 3 s
/// pass). Main thread only.
class MediaController
{
public:
    static constexpr double seekConfirmationWindow = 3;

    MediaController(MediaReading &reader, const platform::Clock &clock);
    ~MediaController();
    MediaController(const MediaController &) = delete;
    MediaController &operator=(const MediaController &) = delete;

    /// The track now reported; none while nothing plays.
    core::Observable<std::optional<TrackInfo>> current;
    /// Called with the new item when another one starts being reported, and
    /// with none when playback information disappears.
    std::function<void(const std::optional<TrackInfo> &)> onTrackChange;

    void start();
    void stop();
    /// Starts the reader when it ended; otherwise asks it for a fresh reading.
    void reviveIfNeeded();
    void setPanelOpen(bool open);
    bool isRunning() const { return m_isRunning; }

    void play() { m_reader.send(MediaCommand::Play); }
    void pause() { m_reader.send(MediaCommand::Pause); }
    void togglePlayPause() { m_reader.send(MediaCommand::TogglePlayPause); }
    void next() { m_reader.send(MediaCommand::NextTrack); }
    void previous() { m_reader.send(MediaCommand::PreviousTrack); }
    void setSpeed(double rate) { m_reader.setSpeed(rate); }
    /// Moves to `seconds` (0 … duration) at once and asks the reader to follow.
    void seek(double seconds, double now);
    /// Without a report within 3 s of a seek, the position goes back to where
    /// the item would be without it.
    void checkSeekConfirmation(double now);
    bool currentTrackSupportsSkip() const;

private:
    void handleLine(const QString &line);
    void handleTermination();
    void clearCurrent();

    struct PendingSeek {
        TrackInfo preSeek;
        double deadline = 0;
    };

    MediaReading &m_reader;
    const platform::Clock &m_clock;
    std::optional<QByteArray> m_lastKnownArtwork;
    qint64 m_noArtworkStreak = 0;
    bool m_isRunning = false;
    std::optional<PendingSeek> m_pendingSeek;
    std::shared_ptr<MediaController *> m_alive;
};

} // namespace ferrick::media
