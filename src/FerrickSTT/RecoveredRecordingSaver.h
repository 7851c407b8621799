#pragma once

#include "FerrickSTT/RecoveredRecording.h"

#include <QString>

#include <functional>

namespace ferrick::stt {

/// Turns the text recognised from a kept recording into a note, a history
/// entry and a clipboard copy, through the functions it is given.
namespace RecoveredRecordingSaver {

/// "Dictation <date text>", an empty line, then the text trimmed.
QString noteText(const QString &dateText, const QString &text);

/// Trims the text; an empty result answers false and calls nothing. Otherwise
/// copies it, records it in the history (when `recordHistory` is given), and
/// answers what `insertNote` answers for the note text; the copy and the
/// history entry stand even when the note is not stored. `when` words the
/// recording's date (seconds since 1970).
bool save(const QString &text, const RecoveredRecording &recording, const std::function<QString(double)> &when,
          const std::function<bool(const QString &noteText)> &insertNote,
          const std::function<void(const QString &)> &recordHistory, const std::function<void(const QString &)> &copy);

} // namespace RecoveredRecordingSaver

} // namespace ferrick::stt
