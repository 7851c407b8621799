#pragma once

#include <QString>

namespace ferrick::stt {

/// Turns a running elapsed time into one warning as the threshold is crossed.
struct RecordingLengthWarningEdge {
    bool wasPastThreshold = false;
    double thresholdSeconds = 0;

    explicit RecordingLengthWarningEdge(double threshold)
        : thresholdSeconds(threshold)
    {
    }

    /// True only on the first sample at or past the threshold since a sample
    /// below it.
    bool fired(double elapsedSeconds)
    {
        const bool past = elapsedSeconds >= thresholdSeconds;
        const bool result = past && !wasPastThreshold;
        wasPastThreshold = past;
        return result;
    }
};

namespace RecordingLengthWarningMessage {
/// "Recording stops in 15s — the rest won't be transcribed".
inline QString text(int remainingSeconds)
{
    return QStringLiteral("Recording stops in %1s \u2014 the rest won't be transcribed").arg(remainingSeconds);
}
} // namespace RecordingLengthWarningMessage

} // namespace ferrick::stt
