/*
 * Turns a planned write of the typed note into storage calls, and into JSON and back so that it
 * can wait for a later start. `kind` decides which fields count: Insert uses `inserted`, Update
 * uses `noteID`, `draft` and `items`, Remove and Blank need only `noteID`. apply() makes the calls
 * and result() tells what they leave stored, so a change to one usually needs the same change in
 * the other.
 */
#include "FerrickNotes/NoteDraftWrite.h"

#include "FerrickNotes/NotesAutosaving.h"
#include "FerrickNotes/NotesText.h"

#include <QJsonArray>

#include <array>

namespace ferrick::notes {

namespace {

// These words go into the kept JSON and are looked up again by fromJson(), so renaming one makes
// writes already kept unreadable. A new kind needs a row here: without it toJson() leaves out
// "kind" and fromJson() rejects the object.
constexpr std::array<std::pair<NoteDraftWrite::Kind, const char *>, 4> kindKeys{{
    {NoteDraftWrite::Kind::Insert, "insert"},
    {NoteDraftWrite::Kind::Update, "update"},
    {NoteDraftWrite::Kind::Remove, "remove"},
    {NoteDraftWrite::Kind::Blank, "blank"},
}};

QJsonObject storedJson(const NoteDraftWrite::Stored &stored)
{
    QJsonArray lines;
    for (const NoteItem &item : stored.items)
        lines.append(item.toJson());
    return QJsonObject{{QStringLiteral("body"), stored.body}, {QStringLiteral("items"), lines}};
}

// A missing body or items key reads as empty, but one unreadable line rejects the whole, since a
// shortened list would no longer be what the note held.
std::optional<NoteDraftWrite::Stored> storedFromJson(const QJsonObject &object)
{
    NoteDraftWrite::Stored stored;
    stored.body = object.value(QStringLiteral("body")).toString();
    for (const QJsonValue &line : object.value(QStringLiteral("items")).toArray()) {
        const std::optional<NoteItem> item = NoteItem::fromJson(line.toObject());
        if (!item)
            return std::nullopt;
        stored.items.push_back(*item);
    }
    return stored;
}

} // namespace

// Lines are compared in list order by identifier, text and tick. Position is left out, so a note
// whose lines were only renumbered, say from 0, 1 to 0, 5, still matches.
bool NoteDraftWrite::Stored::matches(const Note &note) const
{
    if (NotesText::trimmed(note.text) != NotesText::trimmed(body) || note.items.size() != items.size())
        return false;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (note.items[i].id != items[i].id || note.items[i].text != items[i].text
            || note.items[i].isChecked != items[i].isChecked)
            return false;
    return true;
}

// Update gives the draft trimmed, as the live store keeps it; a removed and a blanked note both
// give an empty body and no lines.
NoteDraftWrite::Stored NoteDraftWrite::result() const
{
    switch (kind) {
    case Kind::Insert:
        return {inserted.text, inserted.items};
    case Kind::Update:
        return {NotesText::trimmed(draft), items};
    case Kind::Remove:
    case Kind::Blank:
        break;
    }
    return {};
}

void NoteDraftWrite::apply(NotesAutosaving &storage) const
{
    switch (kind) {
    case Kind::Insert:
        storage.insert(inserted);
        return;
    case Kind::Update:
        // Lines first: the storage refuses a blank body for a note without
        // lines, so a note turned into a list gets its lines before its body
        // is emptied.
        storage.setItems(noteID, items);
        storage.updateBody(noteID, draft);
        return;
    case Kind::Remove:
        storage.deleteForever(noteID);
        return;
    case Kind::Blank:
        storage.updateBody(noteID, QString());
        storage.setItems(noteID, {});
        return;
    }
}

QJsonObject NoteDraftWrite::toJson() const
{
    QJsonObject object;
    for (const auto &[k, key] : kindKeys)
        if (k == kind)
            object.insert(QStringLiteral("kind"), QString::fromLatin1(key));
    object.insert(QStringLiteral("note"), NotesText::identifierText(noteID));
    object.insert(QStringLiteral("draft"), draft);
    QJsonArray lines;
    for (const NoteItem &item : items)
        lines.append(item.toJson());
    object.insert(QStringLiteral("items"), lines);
    if (kind == Kind::Insert)
        object.insert(QStringLiteral("inserted"), inserted.toJson());
    if (base)
        object.insert(QStringLiteral("base"), storedJson(*base));
    return object;
}

std::optional<NoteDraftWrite> NoteDraftWrite::fromJson(const QJsonObject &object)
{
    NoteDraftWrite write;
    const QString key = object.value(QStringLiteral("kind")).toString();
    const auto found = std::find_if(kindKeys.begin(), kindKeys.end(), [&](const auto &entry) { return key == QLatin1String(entry.second); });
    if (found == kindKeys.end())
        return std::nullopt;
    write.kind = found->first;
    const std::optional<QUuid> id = NotesText::parseIdentifier(object.value(QStringLiteral("note")).toString());
    if (!id)
        return std::nullopt;
    write.noteID = *id;
    write.draft = object.value(QStringLiteral("draft")).toString();
    for (const QJsonValue &line : object.value(QStringLiteral("items")).toArray()) {
        const std::optional<NoteItem> item = NoteItem::fromJson(line.toObject());
        if (!item)
            return std::nullopt;
        write.items.push_back(*item);
    }
    if (write.kind == Kind::Insert) {
        const std::optional<Note> note = Note::fromJson(object.value(QStringLiteral("inserted")).toObject());
        // The identifier is kept twice, under "note" and inside "inserted"; a write in which the
        // two differ is refused.
        if (!note || note->id != write.noteID)
            return std::nullopt;
        write.inserted = *note;
    }
    if (object.contains(QStringLiteral("base"))) {
        // A base that is present but unreadable drops the write. Going on without it would look
        // like a write that never had one, and the check against newer edits would be lost.
        write.base = storedFromJson(object.value(QStringLiteral("base")).toObject());
        if (!write.base)
            return std::nullopt;
    }
    return write;
}

} // namespace ferrick::notes
