#pragma once

#include "FerrickNotes/NoteColour.h"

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
