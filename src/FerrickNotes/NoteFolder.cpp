/*
 * Creates folders with a fresh identifier and carries them to and from JSON, giving none for a
 * blank name or a malformed object.
 */
#include "FerrickNotes/NoteFolder.h"

#include "FerrickNotes/NotesText.h"

namespace ferrick::notes {

std::optional<NoteFolder> NoteFolder::create(const QString &name, double now)
{
    const QString trimmed = NotesText::trimmed(name);
    if (trimmed.isEmpty())
        return std::nullopt;
    return NoteFolder{QUuid::createUuid(), trimmed, now};
}

QJsonObject NoteFolder::toJson() const
{
    return {{QStringLiteral("id"), NotesText::identifierText(id)},
            {QStringLiteral("name"), name},
            {QStringLiteral("createdAt"), createdAt}};
}

std::optional<NoteFolder> NoteFolder::fromJson(const QJsonObject &object)
{
    const QJsonValue id = object.value(QStringLiteral("id"));
    const QJsonValue name = object.value(QStringLiteral("name"));
    const QJsonValue created = object.value(QStringLiteral("createdAt"));
    // A missing key gives an undefined value, which fails these type checks just as a wrong type
    // does.
    if (!id.isString() || !name.isString() || !created.isDouble())
        return std::nullopt;
    // QUuid::fromString() gives a null identifier for text it cannot parse.
    const QUuid uuid = QUuid::fromString(id.toString());
    if (uuid.isNull())
        return std::nullopt;
    return NoteFolder{uuid, name.toString(), created.toDouble()};
}

} // namespace ferrick::notes
