/*
 * Brings audio of any positive sample rate and channel count to 16 kHz mono in memory. A WAV path
 * is read into an interleaved buffer, which takes the same route as a caller's buffer: average the
 * channels first, then resample the single channel if the rate differs. Failures are not told
 * apart from empty audio, as both give an empty vector.
 */
#include "FerrickSTT/AudioFloatConverter.h"

#include <QFile>

#include <sndfile.h>
#include <soxr.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace ferrick::stt::AudioFloatConverter {

bool isTargetFormat(const platform::AudioPcmBuffer &buffer)
{
    return buffer.sampleRate == targetSampleRate && buffer.channels == 1;
}

std::vector<float> downmixed(const platform::AudioPcmBuffer &buffer)
{
    if (buffer.channels <= 1)
        return buffer.channels == 1 ? buffer.samples : std::vector<float>{};
    const std::int64_t frames = buffer.frameCount();
    std::vector<float> mono(std::size_t(frames), 0.0f);
    const int channels = buffer.channels;
    const float scale = 1.0f / float(channels);
    // Samples are interleaved, so frame f starts at f * channels. A stereo frame of 0.5 and -0.1
    // becomes 0.2; dividing by the channel count keeps the average within the input's range.
    for (std::int64_t f = 0; f < frames; ++f) {
        float sum = 0;
        const float *frame = buffer.samples.data() + f * channels;
        for (int c = 0; c < channels; ++c)
            sum += frame[c];
        mono[std::size_t(f)] = sum * scale;
    }
    return mono;
}

std::vector<float> floats(const platform::AudioPcmBuffer &buffer)
{
    // Written as a negated comparison so that a NaN rate is refused too.
    if (buffer.frameCount() == 0 || !(buffer.sampleRate > 0))
        return {};
    std::vector<float> mono = downmixed(buffer);
    if (buffer.sampleRate == targetSampleRate)
        return mono;
    // The expected length plus 1024 spare samples: 48000 samples at 48 kHz give 16000 + 1024 =
    // 17024. It stays a double until the bound is checked, so an extreme ratio cannot overflow an
    // integer.
    const double capacity = std::ceil(targetSampleRate / buffer.sampleRate * double(mono.size())) + 1024;
    if (capacity > double(std::numeric_limits<std::uint32_t>::max()))
        return {};
    std::vector<float> out(static_cast<std::size_t>(capacity));
    std::size_t produced = 0;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    const soxr_error_t error = soxr_oneshot(buffer.sampleRate, targetSampleRate, 1, mono.data(), mono.size(),
                                            nullptr, out.data(), out.size(), &produced, &io, &quality, nullptr);
    if (error)
        return {};
    out.resize(produced);
    return out;
}

std::vector<float> floatsFromWav(const QString &path)
{
    // libsndfile requires the format field to be zero when opening for reading.
    SF_INFO info{};
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file)
        return {};
    std::vector<float> result;
    if (info.frames > 0 && info.frames <= std::numeric_limits<std::uint32_t>::max() && info.channels > 0
        && info.samplerate > 0) {
        platform::AudioPcmBuffer buffer;
        buffer.sampleRate = info.samplerate;
        buffer.channels = info.channels;
        buffer.samples.resize(std::size_t(info.frames) * std::size_t(info.channels));
        const sf_count_t read = sf_readf_float(file, buffer.samples.data(), info.frames);
        if (read > 0) {
            // A file can hold fewer frames than its header declares; the unread tail would
            // otherwise count as silence.
            buffer.samples.resize(std::size_t(read) * std::size_t(info.channels));
            result = floats(buffer);
        }
    }
    sf_close(file);
    return result;
}

} // namespace ferrick::stt::AudioFloatConverter
