#pragma once

#include "FerrickNotes/NamedNoteRecord.h"

namespace ferrick::notes {

struct NoteFolderKind;
/// A folder notes are filed in.
using NoteFolder = NamedNoteRecord<NoteFolderKind>;

} // namespace ferrick::notes
