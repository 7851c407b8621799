/*
 * Creates, toggles, orders and serialises checklist lines. Each operation returns a new value and
 * leaves the line or list it was given unchanged, so the caller has to store the result.
 * fromJson() checks each value before it builds a line.
 */
#include "FerrickNotes/NoteItem.h"

#include "FerrickNotes/NotesText.h"

#include <QJsonValue>

#include <algorithm>
#include <cmath>

namespace ferrick::notes {

std::optional<NoteItem> NoteItem::create(const QString &text, qint64 position)
{
    const QString trimmed = NotesText::trimmed(text);
    if (trimmed.isEmpty())
        return std::nullopt;
    return NoteItem{QUuid::createUuid(), trimmed, false, position};
}

NoteItem NoteItem::toggled() const
{
    NoteItem copy = *this;
    copy.isChecked = !isChecked;
    return copy;
}

std::vector<NoteItem> NoteItem::byPosition(std::vector<NoteItem> items)
{
    std::stable_sort(items.begin(), items.end(),
                     [](const NoteItem &a, const NoteItem &b) { return a.position < b.position; });
    return items;
}

std::vector<NoteItem> NoteItem::displayOrder(const std::vector<NoteItem> &items)
{
    std::vector<NoteItem> result = byPosition(items);
    // Stable, so both halves keep the position order from above: positions 1 (ticked), 2, 3
    // (ticked), 4 become 2, 4, 1, 3.
    std::stable_partition(result.begin(), result.end(), [](const NoteItem &item) { return !item.isChecked; });
    return result;
}

QJsonObject NoteItem::toJson() const
{
    return {{QStringLiteral("id"), NotesText::identifierText(id)},
            {QStringLiteral("text"), text},
            {QStringLiteral("isChecked"), isChecked},
            {QStringLiteral("position"), double(position)}};
}

std::optional<NoteItem> NoteItem::fromJson(const QJsonObject &object)
{
    const QJsonValue id = object.value(QStringLiteral("id"));
    const QJsonValue text = object.value(QStringLiteral("text"));
    const QJsonValue checked = object.value(QStringLiteral("isChecked"));
    const QJsonValue position = object.value(QStringLiteral("position"));
    if (!id.isString() || !text.isString() || !checked.isBool() || !position.isDouble())
        return std::nullopt;
    const double number = position.toDouble();
    // Fractions such as 1.5 are refused, not rounded. The limit lies just under 2^53
    // (9007199254740992), up to which a double holds every whole number exactly, so the cast to
    // qint64 below loses nothing.
    if (number != std::trunc(number) || std::abs(number) > 9.0e15)
        return std::nullopt;
    const QUuid uuid = QUuid::fromString(id.toString());
    if (uuid.isNull())
        return std::nullopt;
    return NoteItem{uuid, text.toString(), checked.toBool(), qint64(number)};
}

} // namespace ferrick::notes
