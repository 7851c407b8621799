/*
 * Decides whether a file's length is accepted and how long its recognition may take.
 */
#pragma once

#include <algorithm>
#include <cstdint>

namespace ferrick::stt {

/// Limits of transcribing a file a person chose.
struct FileTranscriptionPolicy {
    double maxSeconds = 10800;
    double minWhisperDeadlineSeconds = 60;
    double whisperSecondsPerAudioSecond = 0.5;

    // A limit of zero or less means no limit.
    bool accepts(double seconds) const { return seconds <= maxSeconds || maxSeconds <= 0; }
    double whisperDeadlineSeconds(std::int64_t audioFrameCount, double sampleRate) const
    {
        if (!(sampleRate > 0))
            return minWhisperDeadlineSeconds;
        // With the defaults, 30 s of audio gets the 60 s minimum and 600 s gets 300 s.
        return std::max(minWhisperDeadlineSeconds,
                        double(audioFrameCount) / sampleRate * whisperSecondsPerAudioSecond);
    }
    bool operator==(const FileTranscriptionPolicy &) const = default;
};

} // namespace ferrick::stt
