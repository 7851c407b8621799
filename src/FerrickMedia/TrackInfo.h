#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace ferrick::media {

/// What the desktop is playing, as one reader reported it. Times are seconds;
/// `capturedAt` is seconds since 1970 (the wall clock), the instant at which
/// `elapsedTime` was true.
struct TrackInfo {
    QString title;
    QString artist;
    QString album;
    bool isPlaying = false;
    double duration = 0;
    double elapsedTime = 0;
    double capturedAt = 0;
    double playbackRate = 0;
    /// The player's desktop-entry id (else its bus-name suffix); empty when unknown.
    QString bundleIdentifier;
    /// The encoded artwork image; none unless given.
    std::optional<QByteArray> artworkData;

    friend bool operator==(const TrackInfo &, const TrackInfo &) = default;

    /// Same title, artist, album and player: the same item, whatever its timing.
    bool isSameTrack(const TrackInfo &other) const;
    /// The estimated position at `now`: advanced by the rate while playing, never
    /// below 0 then, and never beyond a known duration.
    double currentElapsedTime(double now) const;
    /// The position at `now` as a fraction of the duration, 0…1 (0 without one).
    double progressFraction(double now) const;
};

} // namespace ferrick::media
