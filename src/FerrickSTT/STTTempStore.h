#pragma once

#include <QString>

namespace ferrick::stt {

/// Names and sweeps the temporary files of recogniser runs.
namespace STTTempStore {

/// "<folder>/ferrick-stt-<UUID>.wav" (upper-case UUID); the file is not created.
QString newPieceURL(const QString &folder);
/// "<folder>/ferrick-stt-whisper-stderr-<UUID>.log"; the file is not created.
QString newStderrURL(const QString &folder);
/// Deletes piece files and error logs of earlier runs in `folder` modified
/// before `now` − `olderThanSeconds` (seconds since 1970). Other names are never
/// touched; every error is ignored.
void sweepStale(const QString &folder, double olderThanSeconds, double now);

} // namespace STTTempStore

} // namespace ferrick::stt
