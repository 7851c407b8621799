#pragma once

#include <cstdint>
#include <vector>

namespace ferrick::platform {

/// A slice of captured audio: 32-bit float samples, channels interleaved, at the
/// device's own rate.
struct AudioPcmBuffer {
    double sampleRate = 0;
    int channels = 0;
    std::vector<float> samples;

    std::int64_t frameCount() const { return channels > 0 ? std::int64_t(samples.size()) / channels : 0; }
    bool operator==(const AudioPcmBuffer &) const = default;
};

} // namespace ferrick::platform
