#pragma once

#include "Platform/AudioPcmBuffer.h"

#include <QString>

#include <vector>

namespace ferrick::stt {

/// Converts a whole buffer or WAV file to 16 kHz mono float samples in one go
/// (channels averaged, then resampled with libsoxr).
namespace AudioFloatConverter {

constexpr double targetSampleRate = 16000;

/// 16 kHz mono samples of `buffer`; empty on any failure or an empty buffer.
std::vector<float> floats(const platform::AudioPcmBuffer &buffer);

/// 16 kHz mono samples of the audio file at `path` (any format libsndfile
/// reads); empty on any failure.
std::vector<float> floatsFromWav(const QString &path);

/// Averages interleaved channels into one; a mono buffer is copied.
std::vector<float> downmixed(const platform::AudioPcmBuffer &buffer);

/// True when the buffer is already 16 kHz mono.
bool isTargetFormat(const platform::AudioPcmBuffer &buffer);

} // namespace AudioFloatConverter

} // namespace ferrick::stt
