/*
 * Builds the fixed 44-byte WAV header and turns float samples into the 16-bit little-endian data
 * that follows it. Multi-byte values are written byte by byte, so the result does not depend on
 * the machine's byte order. The header check compares against a header produced by the same
 * builder, so the two cannot drift apart.
 */
#include "FerrickSTT/WavHeader.h"

#include <cmath>
#include <cstring>

namespace ferrick::stt::WavHeader {

namespace {

void putU32(char *at, std::uint32_t v)
{
    at[0] = char(v & 0xFF);
    at[1] = char((v >> 8) & 0xFF);
    at[2] = char((v >> 16) & 0xFF);
    at[3] = char((v >> 24) & 0xFF);
}

void putU16(char *at, std::uint16_t v)
{
    at[0] = char(v & 0xFF);
    at[1] = char((v >> 8) & 0xFF);
}

} // namespace

QByteArray bytes(std::int64_t frameCount)
{
    if (frameCount < 0 || frameCount > maxFrameCount)
        return {};
    // The range check above keeps both size fields within 32 bits. For 16000 frames this is 32000,
    // and the RIFF size becomes 32036.
    const auto dataSize = std::uint32_t(frameCount * 2);
    QByteArray h(size, '\0');
    char *p = h.data();
    std::memcpy(p, "RIFF", 4);
    putU32(p + 4, 36 + dataSize);
    std::memcpy(p + 8, "WAVE", 4);
    std::memcpy(p + 12, "fmt ", 4);
    putU32(p + 16, 16);
    putU16(p + 20, 1);
    putU16(p + 22, 1);
    putU32(p + 24, std::uint32_t(sampleRate));
    putU32(p + 28, std::uint32_t(sampleRate * 2));
    putU16(p + 32, 2);
    putU16(p + 34, 16);
    std::memcpy(p + 36, "data", 4);
    putU32(p + 40, dataSize);
    return h;
}

std::int16_t encodeSample(float x)
{
    float value;
    // The comparison comes before the conversion because casting an out-of-range float to an
    // integer is undefined. 0.5 gives 16383.5 and is cut to 16383; -3 is raised to -1 and gives
    // -32767.
    if (x < 1.0f)
        value = std::fmax(x, -1.0f) * 32767.0f;
    else
        value = 32767.0f; // also +inf; NaN fails the comparison above and lands here
    return std::int16_t(std::trunc(value));
}

void encodeSamples(const float *samples, std::size_t count, char *out)
{
    for (std::size_t i = 0; i < count; ++i) {
        const auto v = std::uint16_t(encodeSample(samples[i]));
        out[2 * i] = char(v & 0xFF);
        out[2 * i + 1] = char(v >> 8);
    }
}

QByteArray encodedSamples(const float *samples, std::size_t count)
{
    QByteArray out(qsizetype(count * 2), Qt::Uninitialized);
    encodeSamples(samples, count, out.data());
    return out;
}

bool hasCanonicalLayout(const QByteArray &header)
{
    if (header.size() < size)
        return false;
    // The length check above must come first, since the comparisons read up to byte 39. Bytes 4-7
    // and 40-43 hold sizes and are skipped.
    static const QByteArray canonical = bytes(0);
    return std::memcmp(header.constData(), canonical.constData(), 4) == 0
        && std::memcmp(header.constData() + 8, canonical.constData() + 8, 32) == 0;
}

} // namespace ferrick::stt::WavHeader
