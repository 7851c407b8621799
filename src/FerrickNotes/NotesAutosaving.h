#pragma once

#include "FerrickNotes/Note.h"

#include <QUuid>

#include <vector>

namespace ferrick::notes {

/// The storage the draft store writes the note being typed to; the notes
/// store is the live one. Every operation may throw.
class NotesAutosaving
{
public:
    virtual ~NotesAutosaving() = default;
    /// Stores a new note with its lines.
    virtual void insert(const Note &note) = 0;
    /// Sets the body of the note (the live store trims it and refuses a blank
    /// body for a note without lines); true when a row changed.
    virtual bool updateBody(const QUuid &noteUUID, const QString &text) = 0;
    /// Replaces every line of the note.
    virtual void setItems(const QUuid &noteUUID, const std::vector<NoteItem> &items) = 0;
    /// Moves the note to the trash.
    virtual void deleteNote(const QUuid &noteUUID) = 0;
    /// Removes the note and its lines for good.
    virtual void deleteForever(const QUuid &noteUUID) = 0;

protected:
    NotesAutosaving() = default;
    NotesAutosaving(const NotesAutosaving &) = delete;
    NotesAutosaving &operator=(const NotesAutosaving &) = delete;
};

} // namespace ferrick::notes
