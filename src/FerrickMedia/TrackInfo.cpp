/*
 * Extrapolates a track's position from its last report: the time since capturedAt, multiplied by
 * the rate, is added to elapsedTime. A track that is paused or has a rate of 0 or less stays at
 * the reported position.
 */
#include "FerrickMedia/TrackInfo.h"

#include <algorithm>

namespace ferrick::media {

bool TrackInfo::isSameTrack(const TrackInfo &other) const
{
    return title == other.title && artist == other.artist && album == other.album
           && bundleIdentifier == other.bundleIdentifier;
}

double TrackInfo::currentElapsedTime(double now) const
{
    if (isPlaying && playbackRate > 0) {
        // Elapsed 10 at rate 1.5, four seconds after capture, gives 16; a duration of 15 cuts that
        // to 15.
        double position = elapsedTime + playbackRate * (now - capturedAt);
        // Written as a negation so that NaN becomes 0 too.
        if (!(position > 0))
            position = 0;
        return duration > 0 && duration < position ? duration : position;
    }
    return duration > 0 ? std::min(elapsedTime, duration) : elapsedTime;
}

double TrackInfo::progressFraction(double now) const
{
    if (!(duration > 0))
        return 0;
    double position = 0;
    if (isPlaying && playbackRate > 0) {
        position = elapsedTime + playbackRate * (now - capturedAt);
        position = std::clamp(position > 0 ? position : 0.0, 0.0, duration);
    } else {
        position = std::min(elapsedTime, duration);
    }
    const double fraction = position / duration;
    // A paused track with a negative elapsedTime gets here below 0.
    if (!(fraction > 0))
        return 0;
    return fraction > 1 ? 1 : fraction;
}

} // namespace ferrick::media
