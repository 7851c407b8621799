#pragma once

#include <QString>

#include <vector>

namespace ferrick::stt {

/// Writes a whole sample buffer as a new 16 kHz mono WAV file in one go.
namespace WavWriter {

/// Creates "ferrick-stt-<UUID>.wav" in `directory` (the system temporary
/// folder when empty) and returns its path; the file then belongs to the
/// caller. Empty input creates nothing; any failure deletes the file and
/// returns an empty string.
QString write16kMonoWav(const std::vector<float> &samples, const QString &directory = {});

} // namespace WavWriter

} // namespace ferrick::stt
