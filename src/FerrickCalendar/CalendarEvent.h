#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace ferrick::calendar {

/// One event of today as the calendar store reports it. Dates are seconds since 1970.
struct CalendarEvent {
    QString title;
    double start = 0;
    double end = 0;
    bool isAllDay = false;
    QString calendarTitle;
    std::optional<QString> identifier;
    std::optional<QString> location;
    std::optional<QString> notes;
    std::optional<QString> calendarIdentifier;

    bool operator==(const CalendarEvent &) const = default;
};

/// A calendar the person can hide.
struct CalendarInfo {
    QString id;
    QString title;
    bool operator==(const CalendarInfo &) const = default;
};

/// A calendar that accepts new and changed events.
struct WritableCalendarInfo {
    QString id;
    QString title;
    bool operator==(const WritableCalendarInfo &) const = default;
};

/// Where today's events come from. Main thread; the answers come from a
/// snapshot the store keeps, so reading never waits.
class CalendarReading
{
public:
    virtual ~CalendarReading() = default;
    virtual bool isAuthorized() const = 0;
    /// Asks for access; `completion` runs once on the main thread.
    virtual void requestAccess(std::function<void(bool granted)> completion) = 0;
    /// Today's events in display order; empty without access.
    virtual QList<CalendarEvent> todaysEvents() const = 0;
    /// Every calendar that holds events, hidden ones included.
    virtual QList<CalendarInfo> allCalendars() const { return {}; }
    /// Why the store cannot read any calendar at all (a sentence for a
    /// person), or none while it can: an empty day is then a real one.
    virtual std::optional<QString> unavailableReason() const { return std::nullopt; }
};

/// The outcome of a write: the new event's identifier, or the person-facing reason it failed.
struct CalendarWriteResult {
    QString identifier;
    std::optional<QString> error;
    bool operator==(const CalendarWriteResult &) const = default;
};

/// Writes events. A write may take a while (the store is a service on the
/// bus), so it completes later, on the main thread, once the store's own view
/// of today already shows the change.
class CalendarWriting
{
public:
    using Completion = std::function<void(CalendarWriteResult)>;
    virtual ~CalendarWriting() = default;
    virtual bool canWrite() const = 0;
    virtual QList<WritableCalendarInfo> writableCalendars() const = 0;
    /// Whether the calendar is still being opened by the calendar service, so
    /// that it cannot yet tell whether it takes writes (it reads as read-only
    /// meanwhile).
    virtual bool isOpening(const QString &calendarIdentifier) const
    {
        (void)calendarIdentifier;
        return false;
    }
    /// `calendarIdentifier` absent: the default calendar for new events.
    virtual void addEvent(const QString &title, double start, double duration,
                          const std::optional<QString> &calendarIdentifier, Completion done) = 0;
    /// Moves the event (for a repeating one: only the occurrence the identifier
    /// names) so it starts at `to`, keeping its length.
    virtual void moveEvent(const QString &identifier, double to, Completion done) = 0;
};

/// Opens links (event links, meeting links).
class CalendarURLOpening
{
public:
    virtual ~CalendarURLOpening() = default;
    virtual void open(const QString &url) = 0;
};

} // namespace ferrick::calendar
