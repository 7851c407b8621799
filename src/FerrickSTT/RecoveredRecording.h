#pragma once

#include "FerrickSTT/DictationStopOutcome.h"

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

/// A dictation that failed for want of a model or an engine keeps its audio
/// for another try; every other one deletes it.
inline SpoolDisposition spoolDispositionAfter(const DictationStopOutcome &outcome)
{
    const bool failed = std::holds_alternative<DictationStopOutcome::NoModel>(outcome.value)
        || std::holds_alternative<DictationStopOutcome::EngineFailure>(outcome.value);
    return failed ? SpoolDisposition::Keep : SpoolDisposition::Delete;
}

} // namespace ferrick::stt
