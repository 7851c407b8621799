#pragma once

#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace ferrick::notes {

/// One line of a checklist. Lines are shown by ascending position; positions
/// need not be consecutive.
struct NoteItem {
    QUuid id;
    QString text;
    bool isChecked = false;
    qint64 position = 0;

    /// A new unticked line of the trimmed text; none when nothing is left.
    static std::optional<NoteItem> create(const QString &text, qint64 position);
    /// The same line with the tick inverted.
    NoteItem toggled() const;
    /// The unticked lines by ascending position, then the ticked ones (stable).
    static std::vector<NoteItem> displayOrder(const std::vector<NoteItem> &items);
    /// `items` sorted by ascending position, stably.
    static std::vector<NoteItem> byPosition(std::vector<NoteItem> items);

    /// {"id", "text", "isChecked", "position"}.
    QJsonObject toJson() const;
    /// None when a key is missing or of the wrong kind.
    static std::optional<NoteItem> fromJson(const QJsonObject &object);

    friend bool operator==(const NoteItem &, const NoteItem &) = default;
};

} // namespace ferrick::notes
