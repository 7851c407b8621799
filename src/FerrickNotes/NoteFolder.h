#pragma once

#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace ferrick::notes {

/// A note folder: names are unique without regard to the case of A to Z.
struct NoteFolder {
    QUuid id;
    QString name;
    double createdAt = 0;

    /// A new folder of the trimmed name, created at `now`; none when nothing is left.
    static std::optional<NoteFolder> create(const QString &name, double now);
    /// {"id", "name", "createdAt"}.
    QJsonObject toJson() const;
    /// None when a key is missing or of the wrong kind.
    static std::optional<NoteFolder> fromJson(const QJsonObject &object);

    friend bool operator==(const NoteFolder &, const NoteFolder &) = default;
};

} // namespace ferrick::notes
