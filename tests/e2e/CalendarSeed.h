#pragma once

#include <QDateTime>
#include <QString>

namespace ferrick::testsupport {
class EnvironmentGuard;
}

namespace ferrick::e2e {

class PrivateDesktop;

/// Local calendars of the desktop's calendar service, written before the
/// service starts: a source file and its calendar file per calendar.
namespace CalendarSeed {

/// A UTC time as the calendar files write it ("20260310T140000Z").
QString stamp(const QDateTime &time);
/// One event of `minutes` from `start`; `extra` adds lines (each ending "\r\n").
QString vevent(const QString &uid, const QString &title, const QDateTime &start, int minutes, const QString &extra = {});
/// Writes the calendar `id` titled `title` holding `events`; false when a file could not be written.
bool write(PrivateDesktop &desktop, const QString &id, const QString &title, const QString &events);
/// Where the service keeps the events of calendar `id`.
QString calendarFile(PrivateDesktop &desktop, const QString &id);
/// Gives the test process, and what it starts from now on, a zone whose clock reads
/// mid-morning, so that events seeded hours ahead of now fall on today; `guard` puts
/// the old zone back.
void keepMorning(testsupport::EnvironmentGuard &guard);

} // namespace CalendarSeed
} // namespace ferrick::e2e
