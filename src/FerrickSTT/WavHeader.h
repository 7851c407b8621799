#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace ferrick::stt {

/// The one WAV layout of every audio file the dictation side writes or hands to
/// an engine: a 44-byte header (RIFF, "fmt " chunk of 16 bytes, "data") and
/// 16 kHz mono signed 16-bit little-endian samples, nothing else.
namespace WavHeader {

constexpr std::int64_t sampleRate = 16000;
constexpr int size = 44;
/// The largest frame count whose sizes fit the header's 32-bit fields
/// (36 + 2 x frames <= 0xFFFFFFFF).
constexpr std::int64_t maxFrameCount = 2147483629;

/// The 44 header bytes for `frameCount` frames; empty for a count below 0 or
/// above maxFrameCount (a header with wrapped sizes is never produced).
QByteArray bytes(std::int64_t frameCount);

/// One float sample as a 16-bit value: values at or above 1, +inf and NaN give
/// 32767; everything else is max(x, -1) x 32767 truncated toward zero, so
/// -32768 never occurs.
std::int16_t encodeSample(float x);

/// Encodes `count` samples into `out` (2 x count bytes, little-endian).
void encodeSamples(const float *samples, std::size_t count, char *out);

/// The encoded bytes of `count` samples in one buffer.
QByteArray encodedSamples(const float *samples, std::size_t count);

/// True when bytes 0-3 and 8-39 of `header` equal those of the canonical header
/// (the parts that do not depend on the frame count).
bool hasCanonicalLayout(const QByteArray &header);

} // namespace WavHeader

} // namespace ferrick::stt
