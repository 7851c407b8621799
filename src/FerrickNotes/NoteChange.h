#pragma once

#include "FerrickNotes/NoteColour.h"
#include "FerrickNotes/NoteDraftWrite.h"

#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace ferrick::notes {

class NotesStore;

/// One change the Notes tab asks of notes and folders, as a value: it can
/// wait in a queue, be written to the recovery file and be applied at the
/// next start. Each one sets a state (pinned, in a folder, trashed at a
/// time …), so applying it twice gives the same notes as applying it once.
/// A change to a note carries what the note looked like when it was asked:
/// kept for a later start, it is applied only while the note still looks so.
struct NoteChange {
    enum class Kind { Pin, Colour, Folder, Archive, Trash, Restore, DeleteForever, CreateFolder, DeleteFolder };

    Kind kind = Kind::Pin;
    /// The note; the folder for DeleteFolder; unused for CreateFolder.
    QUuid target;
    /// Pin: pinned; Archive: archived.
    bool flag = false;
    std::optional<NoteColour> colour;
    /// Folder: the folder moved into, none for out of any.
    std::optional<QUuid> folder;
    /// CreateFolder: the folder's name.
    QString name;
    /// Archive, Trash, CreateFolder: the time the person asked, in seconds since 1970.
    double at = 0;

    /// What a note looked like when a change to it was asked: its text and
    /// lines, pin, colour, folder, and whether it was archived or in the trash.
    struct Seen {
        NoteDraftWrite::Stored content;
        bool pinned = false;
        std::optional<NoteColour> colour;
        std::optional<QUuid> folder;
        bool archived = false;
        bool trashed = false;

        static Seen of(const Note &note);
        friend bool operator==(const Seen &, const Seen &) = default;
    };
    /// The note as the person saw it when asking; none for folder changes and
    /// in changes an older version kept.
    std::optional<Seen> base;

    /// This change, asked of `note` as it looks now.
    NoteChange askedOf(const Note &note) const;
    /// Whether the change is made to a note (not to a folder).
    bool isNoteChange() const;
    /// Whether `note` still looks as it did when this change was asked, in
    /// what the change sets and in what applying it could cost the person:
    /// whether it is archived or in the trash, always; its pin, colour or
    /// folder for a change of that; its text and lines for archiving,
    /// trashing or removing it for good. True without a base.
    bool madeFrom(const Note &note) const;

    static NoteChange pin(const QUuid &note, bool pinned);
    static NoteChange setColour(const QUuid &note, const std::optional<NoteColour> &colour);
    static NoteChange setFolder(const QUuid &note, const std::optional<QUuid> &folder);
    static NoteChange archive(const QUuid &note, bool archived, double at);
    static NoteChange trash(const QUuid &note, double at);
    static NoteChange restore(const QUuid &note);
    static NoteChange deleteForever(const QUuid &note);
    static NoteChange createFolder(const QString &name, double at);
    static NoteChange deleteFolder(const QUuid &folder);

    /// For the log and the tab's messages: "pin a note", "create a folder" …
    QString what() const;
    /// Applies the change; a created (or found) folder's identifier for CreateFolder.
    /// Throws what the store throws.
    std::optional<QUuid> apply(NotesStore &store) const;

    QJsonObject toJson() const;
    /// None for an object that is not a change this version knows.
    static std::optional<NoteChange> fromJson(const QJsonObject &object);

    friend bool operator==(const NoteChange &, const NoteChange &) = default;
};

} // namespace ferrick::notes
