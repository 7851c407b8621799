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

/// Stores a note's text and answers, once, whether it was stored.
using InsertNote = std::function<void(const QString &noteText, std::function<void(bool stored)> done)>;

/// Trims the text; an empty result answers false and calls nothing. Otherwise
/// copies it, records it in the history (when `recordHistory` is given), and
/// answers through `done` what `insertNote` answers for the note text (which
/// may wait for the notes database away from the main thread); the copy and
/// the history entry stand even when the note is not stored. `when` words the
/// recording's date (seconds since 1970).
void save(const QString &text, const RecoveredRecording &recording, const std::function<QString(double)> &when,
          const InsertNote &insertNote, const std::function<void(const QString &)> &recordHistory,
          const std::function<void(const QString &)> &copy, std::function<void(bool stored)> done);

} // namespace RecoveredRecordingSaver

} // namespace ferrick::stt
