#pragma once

#include "FerrickNotes/NotesText.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUuid>

#include <optional>

namespace ferrick::notes {

/// A folder or a label: a name, unique without regard to the case of A to Z.
/// `Kind` only keeps the two apart.
template<typename Kind>
struct NamedNoteRecord {
    QUuid id;
    QString name;
    double createdAt = 0;

    /// A new record of the trimmed name, created at `now`; none when nothing is left.
    static std::optional<NamedNoteRecord> create(const QString &name, double now)
    {
        const QString trimmed = NotesText::trimmed(name);
        if (trimmed.isEmpty())
            return std::nullopt;
        return NamedNoteRecord{QUuid::createUuid(), trimmed, now};
    }
    /// {"id", "name", "createdAt"}.
    QJsonObject toJson() const
    {
        return {{QStringLiteral("id"), NotesText::identifierText(id)},
                {QStringLiteral("name"), name},
                {QStringLiteral("createdAt"), createdAt}};
    }
    /// None when a key is missing or of the wrong kind.
    static std::optional<NamedNoteRecord> fromJson(const QJsonObject &object)
    {
        const QJsonValue id = object.value(QStringLiteral("id"));
        const QJsonValue name = object.value(QStringLiteral("name"));
        const QJsonValue created = object.value(QStringLiteral("createdAt"));
        if (!id.isString() || !name.isString() || !created.isDouble())
            return std::nullopt;
        const QUuid uuid = QUuid::fromString(id.toString());
        if (uuid.isNull())
            return std::nullopt;
        return NamedNoteRecord{uuid, name.toString(), created.toDouble()};
    }

    friend bool operator==(const NamedNoteRecord &, const NamedNoteRecord &) = default;
};

} // namespace ferrick::notes
