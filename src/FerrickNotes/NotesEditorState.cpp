/*
 * Keeps the state of a note being written as body text and checklist lines side by side, and turns
 * one into the other. Each operation changes this value alone, so storing the note is left to the
 * caller. Lines are found by identifier. Whether an identifier is set decides if a commit counts
 * as a new note or an update. The whole value goes to JSON and back, and a malformed object
 * restores nothing rather than part of a draft.
 */
#include "FerrickNotes/NotesEditorState.h"

#include "FerrickNotes/NotesText.h"

#include <QJsonArray>
#include <QJsonValue>

#include <algorithm>

namespace ferrick::notes {

// One line is enough even under a blank body; a body of spaces with no lines is not.
bool NotesEditorState::canCommit() const
{
    return !NotesText::isBlank(draft) || !draftItems.empty();
}

QString NotesEditorState::commitTitle() const
{
    // A note that autosave has just stored already has an identifier, so it reads "Update Note"
    // too.
    return editingID ? QStringLiteral("Update Note") : QStringLiteral("Save Note");
}

void NotesEditorState::beginEditing(const Note &note)
{
    editingID = note.id;
    // An opened note was stored before, so a flag left from an earlier draft must not carry over.
    editingNoteCreatedThisSession = false;
    draft = note.text;
    draftItems = NoteItem::byPosition(note.items);
}

void NotesEditorState::convertToChecklist()
{
    Note body;
    body.text = draft;
    draftItems = body.itemsFromBody();
    draft.clear();
}

void NotesEditorState::convertToText()
{
    Note lines;
    lines.items = draftItems;
    const QString joined = lines.bodyFromItems();
    // With "a" in the body and "b" joined the result is "a", a line feed, "b"; an empty body gets
    // no leading line feed.
    draft = draft.isEmpty() ? joined : draft + QLatin1Char('\n') + joined;
    draftItems.clear();
}

bool NotesEditorState::addItem(const QString &text)
{
    std::optional<NoteItem> item = NoteItem::create(text, qint64(draftItems.size()));
    if (!item)
        return false;
    draftItems.push_back(*item);
    return true;
}

void NotesEditorState::removeItem(const QUuid &itemID)
{
    std::erase_if(draftItems, [&itemID](const NoteItem &item) { return item.id == itemID; });
    // Removing the middle of positions 0, 1, 2 leaves 0 and 2; this makes them 0 and 1.
    for (std::size_t i = 0; i < draftItems.size(); ++i)
        draftItems[i].position = qint64(i);
}

void NotesEditorState::toggleItem(const QUuid &itemID)
{
    const auto it = std::find_if(draftItems.begin(), draftItems.end(),
                                 [&itemID](const NoteItem &item) { return item.id == itemID; });
    if (it != draftItems.end())
        *it = it->toggled();
}

bool NotesEditorState::updateItem(const QUuid &itemID, const QString &text)
{
    // A blank text leaves the line as it was; it does not remove it.
    if (NotesText::isBlank(text))
        return false;
    const auto it = std::find_if(draftItems.begin(), draftItems.end(),
                                 [&itemID](const NoteItem &item) { return item.id == itemID; });
    if (it == draftItems.end())
        return false;
    it->text = NotesText::trimmed(text);
    return true;
}

void NotesEditorState::noteWasDeleted(const QUuid &noteID)
{
    if (editingID && *editingID == noteID)
        *this = NotesEditorState{};
}

void NotesEditorState::attachAutosavedID(const QUuid &noteID)
{
    // Text and lines stay as typed; from here on showsCancel() is true.
    editingID = noteID;
    editingNoteCreatedThisSession = true;
}

QJsonObject NotesEditorState::toJson() const
{
    QJsonArray lines;
    for (const NoteItem &item : draftItems)
        lines.append(item.toJson());
    QJsonObject object{{QStringLiteral("editingNoteCreatedThisSession"), editingNoteCreatedThisSession},
                       {QStringLiteral("draft"), draft},
                       {QStringLiteral("draftItems"), lines}};
    // The key is left out for a new note, and fromJson() reads its absence that way.
    if (editingID)
        object.insert(QStringLiteral("editingID"), NotesText::identifierText(*editingID));
    return object;
}

std::optional<NotesEditorState> NotesEditorState::fromJson(const QJsonObject &object)
{
    const QJsonValue created = object.value(QStringLiteral("editingNoteCreatedThisSession"));
    const QJsonValue draft = object.value(QStringLiteral("draft"));
    const QJsonValue lines = object.value(QStringLiteral("draftItems"));
    if (!created.isBool() || !draft.isString() || !lines.isArray())
        return std::nullopt;
    NotesEditorState state;
    if (object.contains(QStringLiteral("editingID"))) {
        const QJsonValue id = object.value(QStringLiteral("editingID"));
        const QUuid uuid = QUuid::fromString(id.toString());
        // A missing identifier is fine, but one that is present must be a valid, non-null UUID.
        if (!id.isString() || uuid.isNull())
            return std::nullopt;
        state.editingID = uuid;
    }
    state.editingNoteCreatedThisSession = created.toBool();
    state.draft = draft.toString();
    for (const QJsonValue line : lines.toArray()) {
        std::optional<NoteItem> item = line.isObject() ? NoteItem::fromJson(line.toObject()) : std::nullopt;
        // One bad line refuses the whole draft, so no line is dropped silently.
        if (!item)
            return std::nullopt;
        state.draftItems.push_back(*item);
    }
    return state;
}

} // namespace ferrick::notes
