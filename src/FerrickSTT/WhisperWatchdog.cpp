/*
 * Judges whether a recogniser run may go on, has stalled or has run too long. The watchdog works
 * from durations its caller measured; the monitor takes the current time and a marker, and
 * remembers when the marker last changed. Both test the ceiling before the stall time.
 */
#include "FerrickSTT/WhisperWatchdog.h"

#include <algorithm>
#include <cmath>

namespace ferrick::stt {

double WhisperWatchdog::ceilingSeconds(double audioSeconds) const
{
    const double audio = std::isfinite(audioSeconds) && audioSeconds > 0 ? audioSeconds : 0;
    // With the default limits, 20 s of audio gives 200, raised to 300; 60 s gives 600; 120 s gives
    // 1200, cut to 900.
    return std::min(ceilingCapSeconds, std::max(ceilingFloorSeconds, audio * ceilingSecondsPerAudioSecond));
}

WhisperWatchdog::Verdict WhisperWatchdog::verdict(double elapsed, std::optional<double> sinceProgress,
                                                  double audioSeconds) const
{
    if (elapsed > ceilingSeconds(audioSeconds))
        return Verdict::OverCeiling;
    if (sinceProgress && *sinceProgress > stallSeconds)
        return Verdict::Stalled;
    return Verdict::Wait;
}

const char *verdictName(WhisperWatchdog::Verdict verdict)
{
    switch (verdict) {
    case WhisperWatchdog::Verdict::Wait:
        return "wait";
    case WhisperWatchdog::Verdict::Stalled:
        return "stalled";
    case WhisperWatchdog::Verdict::OverCeiling:
        return "overCeiling";
    }
    return "wait";
}

WhisperWatchdog::Verdict WhisperProgressMonitor::check(double now, int marker)
{
    // Recorded before the limits are tested, so a marker that changed in this call restarts the
    // stall clock first.
    if (marker > 0 && marker != lastMarker) {
        lastMarker = marker;
        lastSign = now;
    }
    if (now - startedAt > ceilingSeconds)
        return WhisperWatchdog::Verdict::OverCeiling;
    if (stallSeconds && lastSign && now - *lastSign > *stallSeconds)
        return WhisperWatchdog::Verdict::Stalled;
    return WhisperWatchdog::Verdict::Wait;
}

} // namespace ferrick::stt
