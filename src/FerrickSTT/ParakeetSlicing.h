#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QFile;

namespace ferrick::stt {

/// Cuts a long recording into pieces the Parakeet model copes with.
namespace ParakeetSlicing {

/// A half-open range of frames [first, end).
using FrameRange = std::pair<std::int64_t, std::int64_t>;
/// The samples of a frame range as floats, or none.
using SampleReader = std::function<std::optional<std::vector<float>>(std::int64_t first, std::int64_t end)>;

/// The 44-byte header of a 16 kHz mono 16-bit WAV with `frames` frames.
QByteArray canonicalHeader(std::int64_t frames);
/// The frame count of a WAV written in that layout, from the file's length
/// (stale size fields are fine); none for any other file.
std::optional<std::int64_t> canonicalFrameCount(const QString &path);
/// Pieces of 15 s (the last up to 15.5 s), each cut moved back into a pause
/// when `samples` is given and the audio has one.
std::vector<FrameRange> segmentRanges(std::int64_t frameCount, int sampleRate, const SampleReader &samples);
/// segmentRanges() reading the samples from an open canonical WAV file.
std::vector<FrameRange> segmentRanges(QFile &wav, std::int64_t frameCount, int sampleRate);
/// Writes the frames of `range` from the open recording into a new piece file
/// ("ferrick-stt-<UUID>.wav", created exclusively, mode 0600) in `folder`.
std::optional<QString> writePiece(QFile &recording, FrameRange range, const QString &folder);
/// Trimmed, non-empty texts joined with one space; none when nothing is left.
std::optional<QString> joined(const QStringList &texts);

} // namespace ParakeetSlicing

} // namespace ferrick::stt
