#pragma once

#include "FerrickCalendar/CalendarEvent.h"

#include <QString>

#include <functional>
#include <optional>

namespace ferrick::calendar {

/// The writes the calendar test channel makes through a connection of its
/// own: a calendar of its own made on first use, events added there, and
/// events removed only when their title carries its prefix. Every answer
/// arrives on the main thread.
class CalendarTestStore
{
public:
    virtual ~CalendarTestStore() = default;
    CalendarTestStore(const CalendarTestStore &) = delete;
    CalendarTestStore &operator=(const CalendarTestStore &) = delete;

    /// Finds the writable calendar titled `title`, or makes it in the
    /// computer's local calendars; answers its identifier, or the reason there
    /// is none (a calendar of that title that takes no events is never written
    /// into, nor a synced one).
    virtual void ensureLocalCalendar(const QString &title,
                                     std::function<void(std::optional<QString> id, QString detail)> done) = 0;
    /// Adds an event to the calendar; answers its identifier or the reason it failed.
    virtual void addEvent(const QString &title, double start, double duration,
                          const std::optional<QString> &calendarIdentifier, CalendarWriting::Completion done) = 0;
    /// Removes the event (only that occurrence of a repeating one) when its
    /// title begins with `titlePrefix`; answers whether it was removed and why not.
    virtual void removeEvent(const QString &identifier, const QString &titlePrefix,
                             std::function<void(bool removed, QString detail)> done) = 0;

protected:
    CalendarTestStore() = default;
};

} // namespace ferrick::calendar
