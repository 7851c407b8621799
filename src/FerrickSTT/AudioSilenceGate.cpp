/*
 * Measures loudness window by window, then judges the whole recording by its loudest window and by
 * whether any window counts as voiced. One loud enough window anywhere makes the recording not
 * silent.
 */
#include "FerrickSTT/AudioSilenceGate.h"

#include <algorithm>
#include <cmath>

namespace ferrick::stt::AudioSilenceGate {

WindowMetrics windowMetrics(const std::vector<float> &samples, int windowSampleCount)
{
    const std::size_t window = windowSampleCount < 2 ? 1 : std::size_t(windowSampleCount);
    WindowMetrics metrics;
    for (std::size_t start = 0; start < samples.size(); start += window) {
        const std::size_t end = std::min(samples.size(), start + window);
        float sumSquares = 0;
        float peak = 0;
        for (std::size_t i = start; i < end; ++i) {
            const float s = samples[i];
            sumSquares += s * s;
            peak = std::max(peak, std::fabs(s));
        }
        // Divides by the window's real length, so a short last window is not made to look quieter.
        const float rms = std::sqrt(sumSquares / float(end - start));
        metrics.maxWindowRMS = std::max(metrics.maxWindowRMS, rms);
        if (rms >= 0.003f && peak >= 0.02f)
            ++metrics.voicedWindowCount;
    }
    return metrics;
}

bool isSilent(const std::vector<float> &samples)
{
    // 683 samples are about 43 ms at 16 kHz. A steady level of 0.004 passes the RMS test but not
    // the peak test, so no window is voiced, and 0.004 < 0.006 makes it silent.
    const WindowMetrics m = windowMetrics(samples, 683);
    return m.maxWindowRMS < 0.002f || (m.voicedWindowCount == 0 && m.maxWindowRMS < 0.006f);
}

} // namespace ferrick::stt::AudioSilenceGate
