#pragma once

#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace ferrick::notes {

/// A note label: names are unique without regard to the case of A to Z.
struct NoteLabel {
    QUuid id;
    QString name;
    double createdAt = 0;

    /// A new label of the trimmed name, created at `now`; none when nothing is left.
    static std::optional<NoteLabel> create(const QString &name, double now);
    /// {"id", "name", "createdAt"}.
    QJsonObject toJson() const;
    /// None when a key is missing or of the wrong kind.
    static std::optional<NoteLabel> fromJson(const QJsonObject &object);

    friend bool operator==(const NoteLabel &, const NoteLabel &) = default;
};

} // namespace ferrick::notes
