#pragma once

#include <QString>

#include <optional>

namespace ferrick::calendar {

/// Event identifiers of the store: calendar UID, event UID and recurrence ID,
/// each percent-encoded and joined by "/". The recurrence ID is empty for a
/// single event or a whole series.
struct CalendarEventIdentifier {
    QString calendarUid;
    QString eventUid;
    QString recurrenceId;

    QString encoded() const;
    static std::optional<CalendarEventIdentifier> decode(const QString &identifier);
    bool operator==(const CalendarEventIdentifier &) const = default;
};

} // namespace ferrick::calendar
