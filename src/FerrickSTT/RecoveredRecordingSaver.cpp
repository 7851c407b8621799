/*
 * Hands recognized text to the given functions in a fixed order, clipboard, then history, then
 * note, and passes `done` on so that the note's own answer reaches the caller.
 */
#include "FerrickSTT/RecoveredRecordingSaver.h"

namespace ferrick::stt::RecoveredRecordingSaver {

QString noteText(const QString &dateText, const QString &text)
{
    return QStringLiteral("Dictation ") + dateText + QStringLiteral("\n\n") + text.trimmed();
}

void save(const QString &text, const RecoveredRecording &recording, const std::function<QString(double)> &when,
          const InsertNote &insertNote, const std::function<void(const QString &)> &recordHistory,
          const std::function<void(const QString &)> &copy, std::function<void(bool stored)> done)
{
    const QString trimmed = text.trimmed();
    // Without an `insertNote`, text that is not blank is still copied and recorded, but the answer
    // is false because no note was stored.
    if (trimmed.isEmpty() || !insertNote) {
        if (!trimmed.isEmpty()) {
            if (copy)
                copy(trimmed);
            if (recordHistory)
                recordHistory(trimmed);
        }
        done(false);
        return;
    }
    if (copy)
        copy(trimmed);
    if (recordHistory)
        recordHistory(trimmed);
    const QString dateText = when ? when(recording.recordedAt) : QString();
    insertNote(noteText(dateText, trimmed), std::move(done));
}

} // namespace ferrick::stt::RecoveredRecordingSaver
