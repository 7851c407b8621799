#pragma once

#include "FerrickNotes/Note.h"
#include "FerrickNotes/NoteItem.h"

#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace ferrick::notes {

/// The note being written in the Notes tab: which stored note it edits (if
/// any), whether autosave created that note in this session, the body as
/// typed and the checklist lines. A plain value; every operation only
/// changes its own fields.
struct NotesEditorState {
    std::optional<QUuid> editingID;
    bool editingNoteCreatedThisSession = false;
    QString draft;
    std::vector<NoteItem> draftItems;

    bool isChecklist() const { return !draftItems.empty(); }
    bool canCommit() const;
    /// "Save Note" for a note not stored yet, "Update Note" otherwise.
    QString commitTitle() const;
    bool showsCancel() const { return editingID.has_value(); }

    /// Takes the note's identifier, text as stored and lines by position.
    void beginEditing(const Note &note);
    /// The body's non-blank lines become lines (blank ones use up their position); the body empties.
    void convertToChecklist();
    /// The lines' texts by position are appended to the body (after a line feed when it has text).
    void convertToText();
    /// Appends a line of the trimmed text at position = the line count; false for a blank text.
    bool addItem(const QString &text);
    /// Removes every line with the identifier, then renumbers in list order.
    void removeItem(const QUuid &itemID);
    void toggleItem(const QUuid &itemID);
    /// The trimmed text for the first line with the identifier; false for a blank text or no such line.
    bool updateItem(const QUuid &itemID, const QString &text);
    /// Back to the initial value when `noteID` is the note being edited.
    void noteWasDeleted(const QUuid &noteID);
    void attachAutosavedID(const QUuid &noteID);
    void finishCommit() { *this = NotesEditorState{}; }
    void cancel() { *this = NotesEditorState{}; }

    /// {"editingID"?, "editingNoteCreatedThisSession", "draft", "draftItems"}.
    QJsonObject toJson() const;
    static std::optional<NotesEditorState> fromJson(const QJsonObject &object);

    friend bool operator==(const NotesEditorState &, const NotesEditorState &) = default;
};

} // namespace ferrick::notes
