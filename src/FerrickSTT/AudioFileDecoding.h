#pragma once

#include "FerrickSTT/AudioFileDecoder.h"

#include <functional>

/// The audio decoding module (FFmpeg): the part of AudioFileDecoder that reads
/// a regular, non-empty file, loaded on first use.
namespace ferrick::stt::AudioFileDecoding {

inline constexpr char moduleFileName[] = "ondrel-audio-decoding.so";
inline constexpr char entryName[] = "ferrick_stt_decode_regular_file";

/// The rest of AudioFileDecoder::decodeTo16kMonoWav once the file is known to
/// be regular and not empty; `logError` gets each line to log.
using Entry = AudioFileDecoder::Result (*)(const QString &path, double maxSeconds,
                                           const std::function<bool()> &isCancelled,
                                           const std::function<void(double)> &onProgress,
                                           const QString &temporaryDirectory,
                                           const std::function<void(const QString &)> &logError);

} // namespace ferrick::stt::AudioFileDecoding
