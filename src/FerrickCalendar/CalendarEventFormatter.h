#pragma once

#include "FerrickCalendar/CalendarEvent.h"
#include "FerrickCalendar/CalendarEventIdentifier.h"

#include <QTimeZone>

namespace ferrick::calendar {

/// Event lines of the Focus tab: "HH:mm  title" (24-hour clock whatever the
/// locale) in the time zone given at creation, or without one in the system's
/// zone of the moment (so the lines follow a time-zone change), and the
/// next-event rule.
class CalendarEventFormatter
{
public:
    explicit CalendarEventFormatter(std::optional<QTimeZone> zone = std::nullopt);

    QString timecode(double date) const;
    QString eventLine(const CalendarEvent &event) const;
    /// The event with the earliest start among those not yet ended at `now`
    /// (the first on equal starts).
    static std::optional<qsizetype> nextEventIndex(const QList<CalendarEvent> &events, double now);
    std::optional<QString> nextEventLine(const QList<CalendarEvent> &events, double now) const;

private:
    std::optional<QTimeZone> m_zone;
};

namespace CalendarEventLinkBuilder {
/// The desktop calendar's link that shows the event:
/// calendar:///?source-uid=…&comp-uid=…[&comp-rid=…]; absent without a
/// readable identifier.
std::optional<QString> eventURL(const CalendarEvent &event);
} // namespace CalendarEventLinkBuilder

} // namespace ferrick::calendar
