#pragma once

#include <vector>

namespace ferrick::stt {

/// Tells silence from speech by the level of fixed windows of 16 kHz samples.
namespace AudioSilenceGate {

struct WindowMetrics {
    int voicedWindowCount = 0;
    float maxWindowRMS = 0;
    bool operator==(const WindowMetrics &) const = default;
};

/// Windows of `windowSampleCount` samples (1 when below 2), the last one may be
/// shorter; a window is voiced when its RMS >= 0.003 and its peak >= 0.02.
WindowMetrics windowMetrics(const std::vector<float> &samples, int windowSampleCount);

/// Silent when the largest window RMS (683-sample windows) is below 0.002, or
/// when no window is voiced and it is below 0.006. Empty input is silent.
bool isSilent(const std::vector<float> &samples);

} // namespace AudioSilenceGate

} // namespace ferrick::stt
