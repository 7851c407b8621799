/*
 * Walks the RIFF chunks of a WAV held in memory, taking the rate from the format chunk and
 * converting the first data chunk after it into floats, with both outputs written only on success.
 */
#include "voxworker/WavReading.h"

#include <algorithm>
#include <cstring>

namespace voxworker {

namespace {

std::uint32_t le32(const unsigned char *p)
{
    // The top byte is widened first because 0x80 shifted left by 24 does not fit a signed int.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint16_t le16(const unsigned char *p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

} // namespace

WavReadError readWav(const unsigned char *bytes, std::size_t size, std::vector<float> &samples,
                     std::int32_t &sampleRate)
{
    if (size < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0)
        return WavReadError::NotWav;
    bool haveFormat = false;
    std::int32_t rate = 0;
    std::size_t at = 12;
    while (at + 8 <= size) {
        const std::uint32_t chunkSize = le32(bytes + at + 4);
        const unsigned char *body = bytes + at + 8;
        const std::size_t available = size - at - 8;
        if (std::memcmp(bytes + at, "fmt ", 4) == 0 && chunkSize >= 16 && available >= 16) {
            if (le16(body) != 1 || le16(body + 2) != 1 || le16(body + 14) != 16)
                return WavReadError::NotPcmMono16;
            rate = static_cast<std::int32_t>(le32(body + 4));
            haveFormat = true;
        } else if (std::memcmp(bytes + at, "data", 4) == 0 && haveFormat) {
            if (rate <= 0)
                return WavReadError::NoAudio;
            // A chunk claiming 100 bytes with 7 present gives 6 bytes, so 3 samples; an odd last
            // byte is dropped.
            const std::size_t length = std::min<std::size_t>(chunkSize, available) / 2 * 2;
            samples.resize(length / 2);
            for (std::size_t i = 0; i < samples.size(); ++i)
                samples[i] = static_cast<std::int16_t>(le16(body + 2 * i)) / 32768.0f;
            sampleRate = rate;
            return WavReadError::None;
        }
        // Chunk bodies are padded to an even length, so a 5-byte chunk advances 8 + 5 + 1 = 14.
        at += 8 + std::size_t(chunkSize) + (chunkSize & 1);
    }
    return WavReadError::NoAudio;
}

} // namespace voxworker
