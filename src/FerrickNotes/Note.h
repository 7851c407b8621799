#pragma once

#include "FerrickNotes/NoteColour.h"
#include "FerrickNotes/NoteItem.h"

#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace ferrick::notes {

/// One note: its body text, its checklist lines, pin, colour, folder and its
/// archive and trash times. An immutable value; the stored copy changes only
/// through the notes store. Dates are seconds since 1970.
struct Note {
    QUuid id;
    QString text;
    double createdAt = 0;
    std::optional<double> updatedAt;
    bool isPinned = false;
    std::optional<NoteColour> colour;
    std::optional<double> archivedAt;
    std::vector<NoteItem> items;
    std::optional<QUuid> folderID;
    std::optional<double> deletedAt;

    /// A new note of the trimmed text, created at `now`; none when nothing is
    /// left (a blank transcript makes no note).
    static std::optional<Note> create(const QString &text, double now);

    bool isArchived() const { return archivedAt.has_value(); }
    bool isDeleted() const { return deletedAt.has_value(); }
    bool isChecklist() const { return !items.empty(); }
    int checkedCount() const;
    /// Some text once trimmed, or at least one line.
    bool isPresentable() const;
    /// The first line of the text as typed; when it is blank, the first
    /// line's text in array order, or "".
    QString displayTitle() const;

    /// The lines the text would make: one per non-blank line, trimmed,
    /// positioned by its line number (blank lines use up their number).
    std::vector<NoteItem> itemsFromBody() const;
    /// The line texts by position, joined by line feeds.
    QString bodyFromItems() const;

    /// The JSON form; empty optionals are left out.
    QJsonObject toJson() const;
    static std::optional<Note> fromJson(const QJsonObject &object);

    friend bool operator==(const Note &, const Note &) = default;
};

} // namespace ferrick::notes
