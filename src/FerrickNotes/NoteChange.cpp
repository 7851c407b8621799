/*
 * Represents one edit to a note or folder as a value that can be applied to the store, turned into
 * JSON and back, and compared with the note it was asked of. The named constructors fill just the
 * fields their kind uses, and the switches in madeFrom(), apply() and toJson() read them by kind.
 * askedOf() attaches a snapshot of the note, which madeFrom() later holds against the note's
 * current state. A new kind needs an entry in the name table and a case in each of those switches.
 */
#include "FerrickNotes/NoteChange.h"

#include "FerrickCore/EnumTraits.h"
#include "FerrickNotes/NotesStore.h"
#include "FerrickNotes/NotesText.h"

#include <QJsonArray>
#include <QJsonValue>

#include <array>

namespace ferrick::notes {

namespace {

// `key` identifies the kind in JSON, so renaming one makes changes already written under the old
// key unreadable. `what` is the phrase that what() returns.
struct KindName {
    NoteChange::Kind kind;
    const char *key;
    const char *what;
};

constexpr std::array kindNames = {
    KindName{NoteChange::Kind::Pin, "pin", "pin a note"},
    KindName{NoteChange::Kind::Colour, "colour", "colour a note"},
    KindName{NoteChange::Kind::Folder, "folder", "file a note"},
    KindName{NoteChange::Kind::Archive, "archive", "archive a note"},
    KindName{NoteChange::Kind::Trash, "trash", "trash a note"},
    KindName{NoteChange::Kind::Restore, "restore", "restore a note"},
    KindName{NoteChange::Kind::DeleteForever, "deleteForever", "delete a note for good"},
    KindName{NoteChange::Kind::CreateFolder, "createFolder", "create a folder"},
    KindName{NoteChange::Kind::DeleteFolder, "deleteFolder", "delete a folder"},
};

const KindName &nameOf(NoteChange::Kind kind)
{
    for (const KindName &name : kindNames)
        if (name.kind == kind)
            return name;
    // Reached only for a kind absent from the table, which would then be described and written as
    // the first entry, a pin.
    return kindNames.front();
}

// Sets what the constructors below share; fields a kind does not use stay at their defaults.
NoteChange make(NoteChange::Kind kind, const QUuid &target)
{
    NoteChange change;
    change.kind = kind;
    change.target = target;
    return change;
}

} // namespace

// One kind serves both directions: `flag` is false for unpinning. Archiving works the same way.
NoteChange NoteChange::pin(const QUuid &note, bool pinned)
{
    NoteChange change = make(Kind::Pin, note);
    change.flag = pinned;
    return change;
}

// An empty `colour` is itself a request, for no colour. toJson() then omits the key, and
// fromJson() reads the missing key as empty again.
NoteChange NoteChange::setColour(const QUuid &note, const std::optional<NoteColour> &colour)
{
    NoteChange change = make(Kind::Colour, note);
    change.colour = colour;
    return change;
}

NoteChange NoteChange::setFolder(const QUuid &note, const std::optional<QUuid> &folder)
{
    NoteChange change = make(Kind::Folder, note);
    change.folder = folder;
    return change;
}

NoteChange NoteChange::archive(const QUuid &note, bool archived, double at)
{
    NoteChange change = make(Kind::Archive, note);
    change.flag = archived;
    change.at = at;
    return change;
}

NoteChange NoteChange::trash(const QUuid &note, double at)
{
    NoteChange change = make(Kind::Trash, note);
    change.at = at;
    return change;
}

NoteChange NoteChange::restore(const QUuid &note)
{
    return make(Kind::Restore, note);
}

NoteChange NoteChange::deleteForever(const QUuid &note)
{
    return make(Kind::DeleteForever, note);
}

NoteChange NoteChange::createFolder(const QString &name, double at)
{
    // The folder has no id until the store creates it, so the target stays null and apply()
    // returns the new id.
    NoteChange change = make(Kind::CreateFolder, QUuid());
    change.name = name;
    change.at = at;
    return change;
}

NoteChange NoteChange::deleteFolder(const QUuid &folder)
{
    return make(Kind::DeleteFolder, folder);
}

NoteChange::Seen NoteChange::Seen::of(const Note &note)
{
    // The values follow the member order of Seen, so reordering its members means reordering
    // these. Archive and trash times are reduced to flags: a note archived again at another time
    // still looks the same.
    return {{note.text, note.items}, note.isPinned, note.colour, note.folderID, note.isArchived(), note.isDeleted()};
}

bool NoteChange::madeFrom(const Note &note) const
{
    // Without a snapshot there is nothing to compare, so the change is accepted.
    if (!base)
        return true;
    // Checked for every kind with a snapshot: a pin asked of an active note no longer fits once
    // that note is in the trash.
    if (base->archived != note.isArchived() || base->trashed != note.isDeleted())
        return false;
    // Beyond that, only what the change bears on is compared. A pin asked of an unpinned note
    // still fits after its colour changed, but not after the note was pinned.
    switch (kind) {
    case Kind::Pin:
        return base->pinned == note.isPinned;
    case Kind::Colour:
        return base->colour == note.colour;
    case Kind::Folder:
        return base->folder == note.folderID;
    // These act on the note as a whole, so its text and checklist must match the snapshot; a
    // different pin, colour or folder does not matter.
    case Kind::Archive:
    case Kind::Trash:
    case Kind::DeleteForever:
        return base->content.matches(note);
    // Restoring needs nothing beyond the two flags checked above.
    case Kind::Restore:
    case Kind::CreateFolder:
    case Kind::DeleteFolder:
        break;
    }
    return true;
}

NoteChange NoteChange::askedOf(const Note &note) const
{
    NoteChange change = *this;
    // Works on a copy and replaces any earlier snapshot. Folder changes concern no single note and
    // get none here.
    if (isNoteChange())
        change.base = Seen::of(note);
    return change;
}

bool NoteChange::isNoteChange() const
{
    return kind != Kind::CreateFolder && kind != Kind::DeleteFolder;
}

QString NoteChange::what() const
{
    return QString::fromLatin1(nameOf(kind).what);
}

// Does not consult `base`, so comparing with madeFrom() beforehand is up to the caller. Only
// creating a folder returns an id; an empty result for the other kinds is no sign of failure.
std::optional<QUuid> NoteChange::apply(NotesStore &store) const
{
    switch (kind) {
    case Kind::Pin:
        store.setPinned(target, flag);
        break;
    case Kind::Colour:
        store.setColour(target, colour);
        break;
    case Kind::Folder:
        store.setFolder(target, folder);
        break;
    case Kind::Archive:
        store.setArchived(target, flag, at);
        break;
    case Kind::Trash:
        store.deleteNote(target, at);
        break;
    case Kind::Restore:
        store.restore(target);
        break;
    case Kind::DeleteForever:
        store.deleteForever(target);
        break;
    case Kind::CreateFolder:
        return store.createFolder(name, at).id;
    case Kind::DeleteFolder:
        store.deleteFolder(target);
        break;
    }
    return std::nullopt;
}

QJsonObject NoteChange::toJson() const
{
    QJsonObject object{{QStringLiteral("kind"), QString::fromLatin1(nameOf(kind).key)}};
    // The constructors leave the target null only for a new folder; fromJson() demands one for
    // each other kind.
    if (!target.isNull())
        object.insert(QStringLiteral("target"), NotesText::identifierText(target));
    switch (kind) {
    case Kind::Pin:
        object.insert(QStringLiteral("flag"), flag);
        break;
    case Kind::Archive:
        object.insert(QStringLiteral("flag"), flag);
        object.insert(QStringLiteral("at"), at);
        break;
    case Kind::Trash:
        object.insert(QStringLiteral("at"), at);
        break;
    case Kind::Colour:
        if (colour)
            object.insert(QStringLiteral("colour"), core::rawValue(*colour));
        break;
    case Kind::Folder:
        if (folder)
            object.insert(QStringLiteral("folder"), NotesText::identifierText(*folder));
        break;
    case Kind::CreateFolder:
        object.insert(QStringLiteral("name"), name);
        object.insert(QStringLiteral("at"), at);
        break;
    case Kind::Restore:
    case Kind::DeleteForever:
    case Kind::DeleteFolder:
        break;
    }
    // The key is written only when a snapshot exists, because madeFrom() treats no snapshot
    // differently from one with default values.
    if (base) {
        QJsonArray lines;
        for (const NoteItem &item : base->content.items)
            lines.append(item.toJson());
        QJsonObject seen{{QStringLiteral("body"), base->content.body},
                         {QStringLiteral("items"), lines},
                         {QStringLiteral("pinned"), base->pinned},
                         {QStringLiteral("archived"), base->archived},
                         {QStringLiteral("trashed"), base->trashed}};
        // A missing colour or folder key inside the snapshot records that the note had none, which
        // madeFrom() compares like any other value.
        if (base->colour)
            seen.insert(QStringLiteral("colour"), core::rawValue(*base->colour));
        if (base->folder)
            seen.insert(QStringLiteral("folder"), NotesText::identifierText(*base->folder));
        object.insert(QStringLiteral("base"), seen);
    }
    return object;
}

std::optional<NoteChange> NoteChange::fromJson(const QJsonObject &object)
{
    const QString key = object.value(QStringLiteral("kind")).toString();
    const KindName *name = nullptr;
    for (const KindName &candidate : kindNames)
        if (key == QLatin1String(candidate.key))
            name = &candidate;
    // A missing `kind` and an unknown one both end here.
    if (!name)
        return std::nullopt;
    NoteChange change;
    change.kind = name->kind;
    if (change.kind != Kind::CreateFolder) {
        const std::optional<QUuid> target = NotesText::parseIdentifier(object.value(QStringLiteral("target")).toString());
        if (!target)
            return std::nullopt;
        change.target = *target;
    }
    // These three are read leniently whatever the kind: toJson() writes only the fields a kind
    // uses, so missing ones fall back to false, 0 and an empty name.
    change.flag = object.value(QStringLiteral("flag")).toBool();
    change.at = object.value(QStringLiteral("at")).toDouble();
    change.name = object.value(QStringLiteral("name")).toString();
    if (object.contains(QStringLiteral("colour"))) {
        change.colour = noteColourFromRaw(object.value(QStringLiteral("colour")).toString());
        // An unknown colour must refuse the change; left empty, it would turn into a request to
        // remove the note's colour.
        if (!change.colour)
            return std::nullopt;
    }
    if (object.contains(QStringLiteral("folder"))) {
        change.folder = NotesText::parseIdentifier(object.value(QStringLiteral("folder")).toString());
        // Likewise, an unreadable folder id would otherwise become a request for no folder.
        if (!change.folder)
            return std::nullopt;
    }
    if (object.contains(QStringLiteral("base"))) {
        const QJsonObject seen = object.value(QStringLiteral("base")).toObject();
        Seen base;
        base.content.body = seen.value(QStringLiteral("body")).toString();
        for (const QJsonValue &line : seen.value(QStringLiteral("items")).toArray()) {
            const std::optional<NoteItem> item = NoteItem::fromJson(line.toObject());
            // Dropping an unreadable line would leave a snapshot of a checklist the note never
            // had, and madeFrom() would compare against that.
            if (!item)
                return std::nullopt;
            base.content.items.push_back(*item);
        }
        base.pinned = seen.value(QStringLiteral("pinned")).toBool();
        base.archived = seen.value(QStringLiteral("archived")).toBool();
        base.trashed = seen.value(QStringLiteral("trashed")).toBool();
        if (seen.contains(QStringLiteral("colour"))) {
            base.colour = noteColourFromRaw(seen.value(QStringLiteral("colour")).toString());
            // Refused so that an unreadable colour does not pass for a note seen without one; the
            // folder below follows the same rule.
            if (!base.colour)
                return std::nullopt;
        }
        if (seen.contains(QStringLiteral("folder"))) {
            base.folder = NotesText::parseIdentifier(seen.value(QStringLiteral("folder")).toString());
            if (!base.folder)
                return std::nullopt;
        }
        change.base = std::move(base);
    }
    return change;
}

} // namespace ferrick::notes
