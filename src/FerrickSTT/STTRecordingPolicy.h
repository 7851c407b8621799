#pragma once

#include "FerrickSTT/WhisperWatchdog.h"

#include <cstdint>
#include <vector>

namespace ferrick::stt {

/// How long a dictation may be and how long recognising it may take.
struct STTRecordingPolicy {
    double maxRecordingSeconds = 300;
    double minWhisperDeadlineSeconds = 30;
    double whisperSecondsPerAudioSecond = 3;
    /// Ceiling and stall limits of a Whisper run at the stop.
    WhisperWatchdog whisperWatchdog;

    static STTRecordingPolicy defaultPolicy() { return {}; }

    /// When the near-limit warning is due: 95 % of the limit.
    double warningSeconds() const { return maxRecordingSeconds * 0.95; }
    /// Frames allowed at `sampleRate`, rounded half away from zero; 0 (no limit)
    /// when the rate or the limit is not positive.
    std::int64_t maxFrameCount(double sampleRate) const;
    /// The first maxFrameCount(sampleRate) samples, or all when within it.
    std::vector<float> cappedFrames(std::vector<float> samples, double sampleRate) const;
    /// max(minimum, frames / rate x seconds per audio second); the minimum for a
    /// rate that is not positive.
    double whisperDeadlineSeconds(std::int64_t audioFrameCount, double sampleRate) const;

    bool operator==(const STTRecordingPolicy &) const = default;
};

} // namespace ferrick::stt
