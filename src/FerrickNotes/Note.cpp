/*
 * Creates notes from text, derives their title and checklist lines, and converts them to and from
 * JSON. itemsFromBody() and bodyFromItems() return the converted form and leave the note itself
 * unchanged. toJson() leaves out empty optionals and fromJson() reads their absence as empty, but
 * a key that is present with an unusable value refuses the whole note, so no caller gets a partly
 * read one.
 */
#include "FerrickNotes/Note.h"

#include "FerrickNotes/NotesText.h"

#include <QJsonArray>
#include <QJsonValue>

#include <algorithm>

namespace ferrick::notes {

std::optional<Note> Note::create(const QString &text, double now)
{
    const QString trimmed = NotesText::trimmed(text);
    if (trimmed.isEmpty())
        return std::nullopt;
    // The remaining fields keep their defaults: unpinned, no folder, no checklist, and no
    // `updatedAt` until something sets it.
    Note note;
    note.id = QUuid::createUuid();
    note.text = trimmed;
    note.createdAt = now;
    return note;
}

int Note::checkedCount() const
{
    return int(std::count_if(items.begin(), items.end(), [](const NoteItem &item) { return item.isChecked; }));
}

bool Note::isPresentable() const
{
    return !NotesText::isBlank(text) || !items.empty();
}

QString Note::displayTitle() const
{
    const QStringList lines = NotesText::lines(text);
    const QString first = lines.isEmpty() ? text : lines.first();
    // Only the first line is tried. A text of "\nMilk" without items gives an empty title, not
    // "Milk".
    if (!NotesText::isBlank(first))
        return first;
    return items.empty() ? QString() : items.front().text;
}

std::vector<NoteItem> Note::itemsFromBody() const
{
    std::vector<NoteItem> result;
    const QStringList lines = NotesText::lines(text);
    // The raw line number becomes the position, so "Milk\n\nEggs" gives items at 0 and 2.
    for (qsizetype number = 0; number < lines.size(); ++number)
        if (std::optional<NoteItem> item = NoteItem::create(lines[number], number))
            result.push_back(*item);
    return result;
}

QString Note::bodyFromItems() const
{
    QStringList texts;
    // Sorted here because `items` may be in another order than their positions. Gaps are not
    // restored: positions 0 and 2 become two adjacent lines.
    for (const NoteItem &item : NoteItem::byPosition(items))
        texts.append(item.text);
    return texts.join(QLatin1Char('\n'));
}

QJsonObject Note::toJson() const
{
    QJsonObject object{{QStringLiteral("id"), NotesText::identifierText(id)},
                       {QStringLiteral("text"), text},
                       {QStringLiteral("createdAt"), createdAt},
                       {QStringLiteral("isPinned"), isPinned}};
    // An empty date is left out rather than written as null, because readOptionalDate() refuses a
    // null.
    if (updatedAt)
        object.insert(QStringLiteral("updatedAt"), *updatedAt);
    if (colour)
        object.insert(QStringLiteral("colour"), core::rawValue(*colour));
    if (archivedAt)
        object.insert(QStringLiteral("archivedAt"), *archivedAt);
    QJsonArray lines;
    for (const NoteItem &item : items)
        lines.append(item.toJson());
    // Written even when empty, since fromJson() requires the array.
    object.insert(QStringLiteral("items"), lines);
    if (folderID)
        object.insert(QStringLiteral("folderID"), NotesText::identifierText(*folderID));
    if (deletedAt)
        object.insert(QStringLiteral("deletedAt"), *deletedAt);
    return object;
}

namespace {

// An optional date: absent is none; present must be a number.
bool readOptionalDate(const QJsonObject &object, const QString &key, std::optional<double> &out)
{
    // `out` is left untouched here, so the caller's empty optional stands for the absent date.
    if (!object.contains(key))
        return true;
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return false;
    out = value.toDouble();
    return true;
}

} // namespace

std::optional<Note> Note::fromJson(const QJsonObject &object)
{
    const QJsonValue id = object.value(QStringLiteral("id"));
    const QJsonValue text = object.value(QStringLiteral("text"));
    const QJsonValue created = object.value(QStringLiteral("createdAt"));
    const QJsonValue pinned = object.value(QStringLiteral("isPinned"));
    const QJsonValue lines = object.value(QStringLiteral("items"));
    // These are the five keys toJson() writes for every note; a missing one reads as undefined and
    // fails its kind check.
    if (!id.isString() || !text.isString() || !created.isDouble() || !pinned.isBool() || !lines.isArray())
        return std::nullopt;
    Note note;
    note.id = QUuid::fromString(id.toString());
    // QUuid::fromString() gives a null id for text it cannot parse, so this catches malformed ids
    // as well as null ones.
    if (note.id.isNull())
        return std::nullopt;
    note.text = text.toString();
    note.createdAt = created.toDouble();
    note.isPinned = pinned.toBool();
    if (!readOptionalDate(object, QStringLiteral("updatedAt"), note.updatedAt)
        || !readOptionalDate(object, QStringLiteral("archivedAt"), note.archivedAt)
        || !readOptionalDate(object, QStringLiteral("deletedAt"), note.deletedAt))
        return std::nullopt;
    if (object.contains(QStringLiteral("colour"))) {
        const QJsonValue colour = object.value(QStringLiteral("colour"));
        // A non-string and an unknown colour name both end up empty and refuse the note, rather
        // than quietly reading it as uncoloured.
        note.colour = colour.isString() ? noteColourFromRaw(colour.toString()) : std::nullopt;
        if (!note.colour)
            return std::nullopt;
    }
    if (object.contains(QStringLiteral("folderID"))) {
        const QJsonValue folder = object.value(QStringLiteral("folderID"));
        const QUuid folderID = QUuid::fromString(folder.toString());
        if (!folder.isString() || folderID.isNull())
            return std::nullopt;
        note.folderID = folderID;
    }
    // One unreadable line refuses the note; skipping it would drop a checklist entry without
    // notice.
    for (const QJsonValue line : lines.toArray()) {
        std::optional<NoteItem> item = line.isObject() ? NoteItem::fromJson(line.toObject()) : std::nullopt;
        if (!item)
            return std::nullopt;
        note.items.push_back(*item);
    }
    return note;
}

} // namespace ferrick::notes
