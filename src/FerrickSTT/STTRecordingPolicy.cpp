/*
 * Turns a sample rate and the policy's limits into a frame cap, a trimmed recording and a
 * recogniser deadline.
 */
#include "FerrickSTT/STTRecordingPolicy.h"

#include <algorithm>
#include <cmath>

namespace ferrick::stt {

std::int64_t STTRecordingPolicy::maxFrameCount(double sampleRate) const
{
    // Written as negated comparisons so that NaN also yields 0.
    if (!(sampleRate > 0) || !(maxRecordingSeconds > 0))
        return 0;
    return std::int64_t(std::round(sampleRate * maxRecordingSeconds));
}

std::vector<float> STTRecordingPolicy::cappedFrames(std::vector<float> samples, double sampleRate) const
{
    const std::int64_t n = maxFrameCount(sampleRate);
    if (n > 0 && std::size_t(n) < samples.size())
        samples.resize(std::size_t(n));
    return samples;
}

double STTRecordingPolicy::whisperDeadlineSeconds(std::int64_t audioFrameCount, double sampleRate) const
{
    if (!(sampleRate > 0))
        return minWhisperDeadlineSeconds;
    // With the default limits at 16000 Hz, 320000 frames are 20 s and give 60 s; 80000 frames give
    // 15 s, so the 30 s minimum applies.
    return std::max(minWhisperDeadlineSeconds, double(audioFrameCount) / sampleRate * whisperSecondsPerAudioSecond);
}

} // namespace ferrick::stt
