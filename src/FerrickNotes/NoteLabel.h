#pragma once

#include "FerrickNotes/NamedNoteRecord.h"

namespace ferrick::notes {

struct NoteLabelKind;
/// A label on notes (kept in notes.db; no view shows it).
using NoteLabel = NamedNoteRecord<NoteLabelKind>;

} // namespace ferrick::notes
