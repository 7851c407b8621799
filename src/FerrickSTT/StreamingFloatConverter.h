#pragma once

#include "Platform/AudioPcmBuffer.h"

#include <vector>

struct soxr;

namespace ferrick::stt {

/// Converts a stream of buffers to 16 kHz mono incrementally, keeping the
/// resampler's state between buffers so pieces join without clicks or lost
/// samples. Not thread-safe: its owner serialises use.
class StreamingFloatConverter final
{
public:
    StreamingFloatConverter();
    ~StreamingFloatConverter();
    StreamingFloatConverter(const StreamingFloatConverter &) = delete;
    StreamingFloatConverter &operator=(const StreamingFloatConverter &) = delete;

    /// The samples produced for `buffer` so far (the resampler may hold a few
    /// back). A buffer of another format first finishes the old stream; its
    /// tail comes first. 16 kHz mono passes through without a resampler.
    std::vector<float> append(const platform::AudioPcmBuffer &buffer);

    /// Everything still held, then forgets the stream; the next append starts
    /// a new one.
    std::vector<float> finish();

    bool hasConverter() const { return m_soxr != nullptr; }
    bool hasSourceFormat() const { return m_sourceRate > 0; }

private:
    soxr *m_soxr = nullptr;
    double m_sourceRate = 0;
    int m_sourceChannels = 0;
};

} // namespace ferrick::stt
