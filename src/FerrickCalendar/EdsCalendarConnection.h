#pragma once

#include "FerrickCalendar/CalendarEvent.h"

#include <QTimeZone>

#include <functional>
#include <optional>

namespace ferrick::calendar {

/// What the store answers from: read on the connection's worker, handed to
/// the main thread whole.
struct EdsCalendarSnapshot {
    QList<CalendarEvent> events;
    QList<CalendarInfo> calendars;
    QList<WritableCalendarInfo> writable;
    std::optional<QString> defaultCalendar;
    /// Calendars the service has not opened yet: not writable for now, but
    /// perhaps only until it has.
    QList<QString> opening;
    /// The service answered (or was found not to answer) at least once.
    bool ready = false;
};

/// The part of EdsCalendarStore that calls the calendar service's libraries
/// (libecal, libedataserver, libical-glib), in the calendar module: one worker
/// thread with its own main context runs every service call. Made by the
/// module's entry; deleting it stops the worker and waits for it.
class EdsCalendarConnection
{
public:
    /// What the connection needs of the program. Each may be called on the worker.
    struct Host {
        /// Runs a task on the main thread (dropped once the store is gone).
        std::function<void(std::function<void()>)> toMain;
        /// Now, in seconds since 1970.
        std::function<double()> now;
        /// Logs a line (a calendar that could not be opened or read).
        std::function<void(const QString &)> notice;
        /// The snapshot changed; called on the main thread.
        std::function<void()> changed;
    };

    static inline const QString noWritableCalendarMessage =
        QStringLiteral("There is no calendar available to add events to.");
    static inline const QString eventNotFoundMessage = QStringLiteral("That event is no longer in your calendar.");

    virtual ~EdsCalendarConnection() = default;

    /// Connects to the service in the background over today's window in
    /// `zone`. Main thread.
    virtual void start(const QTimeZone &zone) = 0;
    /// Reads the snapshot again, in `zone`. Main thread.
    virtual void reread(const QTimeZone &zone) = 0;
    /// Any thread.
    virtual EdsCalendarSnapshot snapshot() const = 0;

    // Each `done` runs on the main thread after the snapshot was read again.
    virtual void addEvent(const QString &title, double start, double duration,
                          const std::optional<QString> &calendarIdentifier,
                          std::function<void(CalendarWriteResult)> done) = 0;
    virtual void moveEvent(const QString &identifier, double to, std::function<void(CalendarWriteResult)> done) = 0;
    virtual void ensureLocalCalendar(const QString &title,
                                     std::function<void(std::optional<QString> id, QString detail)> done) = 0;
    virtual void removeEvent(const QString &identifier, const QString &titlePrefix,
                             std::function<void(bool removed, QString detail)> done) = 0;
};

/// The calendar module, loaded by the first store that starts.
namespace EdsCalendarModule {
inline constexpr char moduleFileName[] = "ondrel-calendar.so";
inline constexpr char connectEntry[] = "ferrick_calendar_connect";
/// A new connection; the caller owns it.
using Connect = EdsCalendarConnection *(*)(EdsCalendarConnection::Host host);
} // namespace EdsCalendarModule

} // namespace ferrick::calendar
