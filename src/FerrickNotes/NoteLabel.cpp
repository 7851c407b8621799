/*
 * Builds labels from a typed name or from JSON, and writes them in the form fromJson() reads.
 */
#include "FerrickNotes/NoteLabel.h"

#include "FerrickNotes/NotesText.h"

namespace ferrick::notes {

std::optional<NoteLabel> NoteLabel::create(const QString &name, double now)
{
    // The name is trimmed before the test, so one of blanks alone makes no label.
    const QString trimmed = NotesText::trimmed(name);
    if (trimmed.isEmpty())
        return std::nullopt;
    return NoteLabel{QUuid::createUuid(), trimmed, now};
}

QJsonObject NoteLabel::toJson() const
{
    return {{QStringLiteral("id"), NotesText::identifierText(id)},
            {QStringLiteral("name"), name},
            {QStringLiteral("createdAt"), createdAt}};
}

std::optional<NoteLabel> NoteLabel::fromJson(const QJsonObject &object)
{
    const QJsonValue id = object.value(QStringLiteral("id"));
    const QJsonValue name = object.value(QStringLiteral("name"));
    const QJsonValue created = object.value(QStringLiteral("createdAt"));
    // Each value must have its JSON type: a createdAt written as text, such as "12", is rejected
    // instead of converted.
    if (!id.isString() || !name.isString() || !created.isDouble())
        return std::nullopt;
    const QUuid uuid = QUuid::fromString(id.toString());
    if (uuid.isNull())
        return std::nullopt;
    return NoteLabel{uuid, name.toString(), created.toDouble()};
}

} // namespace ferrick::notes
