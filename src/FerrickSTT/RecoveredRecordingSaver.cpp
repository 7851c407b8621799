#include "FerrickSTT/RecoveredRecordingSaver.h"

namespace ferrick::stt::RecoveredRecordingSaver {

QString noteText(const QString &dateText, const QString &text)
{
    return QStringLiteral("Dictation ") + dateText + QStringLiteral("\n\n") + text.trimmed();
}

bool save(const QString &text, const RecoveredRecording &recording, const std::function<QString(double)> &when,
          const std::function<bool(const QString &noteText)> &insertNote,
          const std::function<void(const QString &)> &recordHistory, const std::function<void(const QString &)> &copy)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return false;
    if (copy)
        copy(trimmed);
    if (recordHistory)
        recordHistory(trimmed);
    const QString dateText = when ? when(recording.recordedAt) : QString();
    return insertNote && insertNote(noteText(dateText, trimmed));
}

} // namespace ferrick::stt::RecoveredRecordingSaver
