/*
 * Feeds a stream of audio buffers through one soxr resampler and returns whatever output is ready.
 * The resampler is made at the first buffer that needs it, and the remembered source rate and
 * channel count tell when a format change must drain it. The stream's owner has to call finish()
 * at the end, or the held-back tail is lost.
 */
#include "FerrickSTT/StreamingFloatConverter.h"

#include "FerrickSTT/AudioFloatConverter.h"

#include <soxr.h>

#include <cmath>

namespace ferrick::stt {

StreamingFloatConverter::StreamingFloatConverter() = default;

StreamingFloatConverter::~StreamingFloatConverter()
{
    if (m_soxr)
        soxr_delete(m_soxr);
}

std::vector<float> StreamingFloatConverter::append(const platform::AudioPcmBuffer &buffer)
{
    std::vector<float> result;
    // Written as a negation so that a NaN rate is rejected too.
    if (buffer.frameCount() == 0 || !(buffer.sampleRate > 0))
        return result;
    // The source format is set only along with a resampler, so 48 kHz followed by 16 kHz mono
    // drains first, while the opposite order has nothing to drain.
    if (hasSourceFormat() && (buffer.sampleRate != m_sourceRate || buffer.channels != m_sourceChannels))
        result = finish();
    if (AudioFloatConverter::isTargetFormat(buffer)) {
        result.insert(result.end(), buffer.samples.begin(), buffer.samples.end());
        return result;
    }
    if (!m_soxr) {
        soxr_error_t error = nullptr;
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
        // One channel, because buffers are mixed down before they reach the resampler.
        m_soxr = soxr_create(buffer.sampleRate, AudioFloatConverter::targetSampleRate, 1, &error, &io, &quality,
                             nullptr);
        if (error || !m_soxr) {
            // The source format stays unset, so the next buffer tries again; `result` may still
            // carry the old stream's tail.
            m_soxr = nullptr;
            return result;
        }
        m_sourceRate = buffer.sampleRate;
        m_sourceChannels = buffer.channels;
    }
    const std::vector<float> mono = AudioFloatConverter::downmixed(buffer);
    // 480 mono samples at 48 kHz make 160 at 16 kHz; the extra 1024 leaves room, 1184 in all, for
    // samples held back from earlier buffers.
    const auto capacity = std::size_t(
        std::ceil(AudioFloatConverter::targetSampleRate / buffer.sampleRate * double(mono.size())) + 1024);
    std::vector<float> out(capacity);
    std::size_t used = 0;
    std::size_t produced = 0;
    if (!soxr_process(m_soxr, mono.data(), mono.size(), &used, out.data(), out.size(), &produced))
        result.insert(result.end(), out.begin(), out.begin() + std::ptrdiff_t(produced));
    return result;
}

std::vector<float> StreamingFloatConverter::finish()
{
    std::vector<float> result;
    if (m_soxr) {
        // Ending the input flushes the filter's tail; drain until it is empty.
        std::vector<float> out(4096);
        for (;;) {
            std::size_t produced = 0;
            if (soxr_process(m_soxr, nullptr, 0, nullptr, out.data(), out.size(), &produced) || produced == 0)
                break;
            result.insert(result.end(), out.begin(), out.begin() + std::ptrdiff_t(produced));
        }
        // The input has been ended, so this stream is given up and the next append makes a new
        // one.
        soxr_delete(m_soxr);
        m_soxr = nullptr;
    }
    m_sourceRate = 0;
    m_sourceChannels = 0;
    return result;
}

} // namespace ferrick::stt
