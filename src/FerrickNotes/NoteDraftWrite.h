#pragma once

#include "FerrickNotes/Note.h"

#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace ferrick::notes {

class NotesAutosaving;

/// One write of the note being typed, with the text and lines it stores,
/// taken when it was planned: a new note, the body and lines of a stored one,
/// an emptied note removed (made in this session) or blanked (opened from the
/// list). Applying it twice stores the same as applying it once, so a write
/// kept for the next start may also have landed.
struct NoteDraftWrite {
    enum class Kind { Insert, Update, Remove, Blank };

    /// What a stored note holds: its body and its lines (identifier, text and
    /// tick, in order).
    struct Stored {
        QString body;
        std::vector<NoteItem> items;
        /// Whether `note` holds this (the body compared trimmed, as stored).
        bool matches(const Note &note) const;
        friend bool operator==(const Stored &, const Stored &) = default;
    };

    Kind kind = Kind::Insert;
    /// Insert: the note stored.
    Note inserted;
    QUuid noteID;
    /// The text as typed, and the lines.
    QString draft;
    std::vector<NoteItem> items;
    /// What the note held when the write was planned (for an insert, what
    /// the insert stores, or what the insert already under way stores): a
    /// write kept for a later start is applied only over that, so a newer
    /// edit made meanwhile is never overwritten. None in writes an older
    /// version kept.
    std::optional<Stored> base;

    /// What this write leaves stored.
    Stored result() const;

    /// Runs the storage calls; stops at the first that throws.
    void apply(NotesAutosaving &storage) const;

    QJsonObject toJson() const;
    static std::optional<NoteDraftWrite> fromJson(const QJsonObject &object);
};

} // namespace ferrick::notes
