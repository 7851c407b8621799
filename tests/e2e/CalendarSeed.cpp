/*
 * Builds iCalendar text and writes it below the private desktop's config and data homes. Events
 * made by vevent() are joined by the caller and passed to write(), which pairs a source file with
 * a calendar file through their shared id.
 */
#include "CalendarSeed.h"

#include "Platform/EnvironmentGuard.h"
#include "PrivateDesktop.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>
#include <ctime>

namespace ferrick::e2e {

namespace {

bool writeFile(const QString &path, const QString &text)
{
    // A failure to create the folder is not checked here; it shows when the open fails.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) == text.toUtf8().size();
}

/// A fixed-offset zone ("Etc/GMT+11") whose clock reads ten in the morning at `utcHour`.
QByteArray morningZone(int utcHour)
{
    // Adding 36 keeps the left side of % positive. At 23 UTC, 23 % 24 - 12 gives 11 east, so
    // "Etc/GMT-11"; at 22 UTC it gives -12, so "Etc/GMT+12".
    const int east = (10 - utcHour + 36) % 24 - 12; // -12 ... 11
    // The zone names count the other way: Etc/GMT-3 is three hours east.
    if (east == 0)
        return QByteArrayLiteral("Etc/GMT");
    return QByteArrayLiteral("Etc/GMT") + (east > 0 ? '-' : '+') + QByteArray::number(std::abs(east));
}

} // namespace

QString CalendarSeed::stamp(const QDateTime &time)
{
    // The quoted Z is literal text, so the time must be converted to UTC first.
    return time.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
}

QString CalendarSeed::vevent(const QString &uid, const QString &title, const QDateTime &start, int minutes,
                             const QString &extra)
{
    // One arg() call fills all places in a single pass, so a "%1" inside a title stays as it is.
    return QStringLiteral("BEGIN:VEVENT\r\nUID:%1\r\nDTSTAMP:%2\r\nDTSTART:%2\r\nDTEND:%3\r\nSUMMARY:%4\r\n%5END:VEVENT\r\n")
        .arg(uid, stamp(start), stamp(start.addSecs(minutes * 60)), title, extra);
}

void CalendarSeed::keepMorning(testsupport::EnvironmentGuard &guard)
{
    guard.set("TZ", morningZone(QDateTime::currentDateTimeUtc().time().hour()));
    // Makes the C library take up the changed TZ.
    tzset();
}

bool CalendarSeed::write(PrivateDesktop &desktop, const QString &id, const QString &title, const QString &events)
{
    // If the source file fails, the calendar file is not attempted.
    return writeFile(desktop.configHome() + QStringLiteral("/evolution/sources/") + id + QStringLiteral(".source"),
                     QStringLiteral("[Data Source]\nDisplayName=%1\nEnabled=true\nParent=local-stub\n\n"
                                    "[Calendar]\nBackendName=local\nSelected=true\n")
                         .arg(title))
        && writeFile(calendarFile(desktop, id),
                     QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Ondrel//Test//EN\r\n") + events
                         + QStringLiteral("END:VCALENDAR\r\n"));
}

QString CalendarSeed::calendarFile(PrivateDesktop &desktop, const QString &id)
{
    return desktop.dataHome() + QStringLiteral("/evolution/calendar/") + id + QStringLiteral("/calendar.ics");
}

} // namespace ferrick::e2e
