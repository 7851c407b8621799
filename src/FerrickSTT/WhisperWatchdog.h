#pragma once

#include <optional>

namespace ferrick::stt {

/// Time limits of a recogniser run, in seconds.
struct WhisperWatchdog {
    double ceilingFloorSeconds = 300;
    double ceilingSecondsPerAudioSecond = 10;
    double ceilingCapSeconds = 900;
    double stallSeconds = 60;
    double pollSeconds = 1;

    enum class Verdict { Wait, Stalled, OverCeiling };

    static WhisperWatchdog defaults() { return {}; }

    /// min(cap, max(floor, audio × perSecond)); audio that is not a positive
    /// finite number counts as 0.
    double ceilingSeconds(double audioSeconds) const;
    /// OverCeiling past the ceiling, else Stalled past the stall time since the
    /// last progress (when there was any), else Wait. Both comparisons strict.
    Verdict verdict(double elapsed, std::optional<double> sinceProgress, double audioSeconds) const;

    bool operator==(const WhisperWatchdog &) const = default;
};

/// "wait", "stalled" or "overCeiling".
const char *verdictName(WhisperWatchdog::Verdict verdict);

/// Asks a run to watch its program's progress lines.
struct ProgressWatch {
    double stallSeconds = 60;
    double pollSeconds = 1;
};

/// Tracks one run's progress marker (the number of progress lines seen).
struct WhisperProgressMonitor {
    double ceilingSeconds = 0;
    std::optional<double> stallSeconds;
    double startedAt = 0;
    std::optional<double> lastSign;
    int lastMarker = 0;

    /// A changed positive marker is a sign of progress; the stall clock starts
    /// with the first one, so a program that never reports progress is bounded
    /// by the ceiling alone.
    WhisperWatchdog::Verdict check(double now, int marker);
};

} // namespace ferrick::stt
