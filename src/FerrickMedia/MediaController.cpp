/*
 * Turns reader lines into the observable current track. handleLine() settles the pending seek and
 * the artwork before publishing, while an empty report or the reader's end goes through
 * clearCurrent(). A seek is published at once, and the earlier track is kept until a decoded track
 * arrives or checkSeekConfirmation() is called past the deadline.
 */
#include "FerrickMedia/MediaController.h"

#include "FerrickMedia/MediaGlanceFormatter.h"
#include "FerrickMedia/NowPlayingDecoder.h"
#include "Platform/Clock.h"

namespace ferrick::media {

MediaController::MediaController(MediaReading &reader, const platform::Clock &clock)
    : m_reader(reader)
    , m_clock(clock)
    , m_alive(std::make_shared<MediaController *>(this))
{
}

MediaController::~MediaController() = default;

void MediaController::start()
{
    // Set before the call, so an ending reported from within it is not overwritten.
    m_isRunning = true;
    const std::weak_ptr<MediaController *> alive = m_alive;
    m_reader.start(
        [alive](const QString &line) {
            if (const auto self = alive.lock())
                (*self)->handleLine(line);
        },
        [alive] {
            if (const auto self = alive.lock())
                (*self)->handleTermination();
        });
}

void MediaController::stop()
{
    m_isRunning = false;
    m_reader.stop();
}

void MediaController::reviveIfNeeded()
{
    if (!m_isRunning)
        start();
    else
        m_reader.refreshNow();
}

void MediaController::setPanelOpen(bool open)
{
    m_reader.setPanelOpen(open);
}

void MediaController::clearCurrent()
{
    m_pendingSeek.reset();
    m_lastKnownArtwork.reset();
    m_noArtworkStreak = 0;
    current.set(std::nullopt);
    if (onTrackChange)
        onTrackChange(std::nullopt);
}

void MediaController::handleLine(const QString &line)
{
    std::optional<TrackInfo> track = NowPlayingDecoder::decode(line, m_clock.now());
    if (!track) {
        // A line that is not a JSON object leaves the track alone; an object without a track
        // clears it, once.
        if (!NowPlayingDecoder::isJsonObject(line) || !current())
            return;
        clearCurrent();
        return;
    }
    m_pendingSeek.reset();
    const bool same = current() && current()->isSameTrack(*track);
    if (track->artworkData && !track->artworkData->isEmpty()) {
        m_lastKnownArtwork = track->artworkData;
        m_noArtworkStreak = 0;
    } else if (same && m_noArtworkStreak > 0) {
        // Artwork survives one line without it: for the same track, lines with, without and
        // without artwork give streaks 0, 1 and 2, and the third shows none.
        track->artworkData.reset();
        ++m_noArtworkStreak;
    } else {
        track->artworkData = m_lastKnownArtwork;
        m_noArtworkStreak = 1;
    }
    current.set(*track);
    if (!same && onTrackChange)
        onTrackChange(track);
}

void MediaController::handleTermination()
{
    // Cleared first, so an onTrackChange callback calling reviveIfNeeded() starts the reader
    // again.
    m_isRunning = false;
    m_pendingSeek.reset();
    if (current())
        clearCurrent();
}

void MediaController::seek(double seconds, double now)
{
    if (!current())
        return;
    const TrackInfo before = *current();
    // With a duration of 200, -5 becomes 0 and 250 becomes 200; a duration of 0 sets no upper
    // bound.
    double target = seconds > 0 ? seconds : 0;
    if (before.duration > 0 && target > before.duration)
        target = before.duration;
    TrackInfo moved = before;
    moved.elapsedTime = target;
    moved.capturedAt = now;
    current.set(moved);
    m_pendingSeek = PendingSeek{before, now + seekConfirmationWindow};
    m_reader.seek(target);
}

void MediaController::checkSeekConfirmation(double now)
{
    if (!m_pendingSeek || now < m_pendingSeek->deadline)
        return;
    TrackInfo restored = m_pendingSeek->preSeek;
    // Worked out while capturedAt still holds its earlier value; both then move to `now` together.
    restored.elapsedTime = restored.currentElapsedTime(now);
    restored.capturedAt = now;
    m_pendingSeek.reset();
    current.set(restored);
}

bool MediaController::currentTrackSupportsSkip() const
{
    // With no track, skipping counts as supported.
    return !current() || MediaTransportCapability::supportsSkip(current()->bundleIdentifier);
}

} // namespace ferrick::media
