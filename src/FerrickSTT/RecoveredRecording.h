#pragma once

#include <QString>
#include <QUuid>

namespace ferrick::stt {

/// A kept dictation recording in the spool folder.
struct RecoveredRecording {
    QUuid id;
    QString path;
    /// Seconds since 1970: the file's modification time before any repair.
    double recordedAt = 0;
    double seconds = 0;
    bool isIncomplete = false;

    bool operator==(const RecoveredRecording &) const = default;
};

/// What happens to a spooled recording when its dictation ends.
enum class SpoolDisposition { Delete, Keep };

} // namespace ferrick::stt
