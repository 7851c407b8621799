#pragma once

#include <QString>

namespace ferrick::stt {

/// Texts shown and stored for a transcribed file.
namespace FileTranscriptDocument {
/// The trimmed name without its extension; "Transcription" when empty.
QString titleLine(const QString &filename);
/// The title line, then an empty line and the trimmed transcript when there is one.
QString noteText(const QString &filename, const QString &transcript);
QString decodingLine(double secondsDecoded);
QString transcribingLine(double audioSeconds);
/// "m:ss" below an hour, "h:mm:ss" from then on; truncated, negatives as 0.
QString clock(double seconds);
} // namespace FileTranscriptDocument

} // namespace ferrick::stt
