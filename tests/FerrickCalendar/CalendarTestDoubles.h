/*
 * Supplies event builders, a link recorder and an in-memory calendar for the calendar tests. Times
 * are plain seconds computed in a fixed UTC+1 zone, so results do not depend on the zone of the
 * machine. Each write is wrapped in a task that either runs inside the call or queues until the
 * test releases it, and a task updates the shared event list before it reports success. While
 * access is granted, reads hand back that same list, so a finished write shows in the next read.
 */
#pragma once

#include "FerrickCalendar/CalendarEvent.h"

#include <QDateTime>
#include <QStringList>
#include <QTimeZone>

#include <map>

namespace ferrick::calendar::test {

/// Seconds since 1970 of a local time on 2026-03-10 (a Tuesday) in UTC+1.
inline QTimeZone testZone()
{
    return QTimeZone(3600);
}
inline double at(int hour, int minute = 0, int second = 0, QDate day = QDate(2026, 3, 10))
{
    return double(QDateTime(day, QTime(hour, minute, second), testZone()).toMSecsSinceEpoch()) / 1000.0;
}

inline CalendarEvent event(const QString &title, double start, double end, std::optional<QString> calendar = {},
                           std::optional<QString> identifier = {})
{
    CalendarEvent e;
    e.title = title;
    e.start = start;
    e.end = end;
    e.calendarIdentifier = calendar;
    e.calendarTitle = calendar.value_or(QString());
    e.identifier = identifier;
    return e;
}

// The link in the notes is what makes the code under test count this as a meeting; event() alone
// gives a plain entry. Pass distinct ids where two meetings must be told apart, since the default
// is the same for each call.
inline CalendarEvent meeting(const QString &title, double start, double end, const QString &id = QStringLiteral("m"))
{
    CalendarEvent e = event(title, start, end, QStringLiteral("work"), id);
    e.notes = QStringLiteral("Join at https://example.zoom.us/j/123");
    return e;
}

/// Records the links it is asked to open.
class RecordingOpener final : public CalendarURLOpening
{
public:
    void open(const QString &url) override { opened.append(url); }
    QStringList opened;
};

/// A store in memory: reads answer at once, writes complete when `complete()` runs
/// (or at once with `immediate`).
class MemoryCalendar final : public CalendarReading, public CalendarWriting
{
public:
    bool authorized = true;
    bool immediate = true;
    QList<CalendarEvent> events;
    QList<CalendarInfo> calendars;
    QList<WritableCalendarInfo> writable;
    QList<QString> opening; // not yet opened by the service
    bool writeAllowed = true;
    std::optional<QString> failWith;
    QList<QString> addedTo; // calendar ids ("" for the default)
    QList<std::pair<QString, double>> moves;
    std::vector<std::function<void()>> waiting;

    bool isAuthorized() const override { return authorized; }
    void requestAccess(std::function<void(bool)> completion) override { completion(authorized); }
    QList<CalendarEvent> todaysEvents() const override { return authorized ? events : QList<CalendarEvent>{}; }
    QList<CalendarInfo> allCalendars() const override { return calendars; }

    bool canWrite() const override { return writeAllowed; }
    QList<WritableCalendarInfo> writableCalendars() const override { return writable; }
    bool isOpening(const QString &id) const override { return opening.contains(id); }
    void addEvent(const QString &title, double start, double duration, const std::optional<QString> &calendar,
                  Completion done) override
    {
        // Arguments are copied because the task may run after the caller's references are gone.
        // failWith is read when the task runs, so a test can still set it while a write waits.
        finish([=, this] {
            if (failWith)
                return done({{}, failWith});
            addedTo.append(calendar.value_or(QString()));
            const QString id = QStringLiteral("c/new%1/").arg(addedTo.size());
            events.append(CalendarEvent{title, start, start + duration, false, {}, id, {}, {}, calendar});
            done({id, std::nullopt});
        });
    }
    void moveEvent(const QString &identifier, double to, Completion done) override
    {
        finish([=, this] {
            if (failWith)
                return done({{}, failWith});
            moves.append({identifier, to});
            for (CalendarEvent &e : events)
                if (e.identifier == identifier) {
                    // The end is set first because it needs the old start: 100 to 400 moved to
                    // 1000 must end at 1300.
                    e.end = to + (e.end - e.start);
                    e.start = to;
                }
            done({identifier, std::nullopt});
        });
    }
    void complete()
    {
        // The queue is emptied before the tasks run, so a write started from a completion waits
        // for the next complete() instead of growing the vector being looped over.
        auto pending = std::exchange(waiting, {});
        for (auto &task : pending)
            task();
    }

private:
    void finish(std::function<void()> task)
    {
        if (immediate)
            task();
        else
            waiting.push_back(std::move(task));
    }
};

} // namespace ferrick::calendar::test
