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

    Kind kind = Kind::Insert;
    /// Insert: the note stored.
    Note inserted;
    QUuid noteID;
    /// The text as typed, and the lines.
    QString draft;
    std::vector<NoteItem> items;

    /// Runs the storage calls; stops at the first that throws.
    void apply(NotesAutosaving &storage) const;

    QJsonObject toJson() const;
    static std::optional<NoteDraftWrite> fromJson(const QJsonObject &object);
};

} // namespace ferrick::notes
