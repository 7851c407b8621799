/*
 * Packs the three parts of an event identifier into one text and takes them out again.
 */
#include "FerrickCalendar/CalendarEventIdentifier.h"

#include <QStringList>
#include <QUrl>

namespace ferrick::calendar {

QString CalendarEventIdentifier::encoded() const
{
    // Encoding turns a "/" inside a part into "%2F", so only separators remain: "work", "a/b" and
    // no recurrence give "work/a%2Fb/".
    auto part = [](const QString &text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); };
    return part(calendarUid) + QLatin1Char('/') + part(eventUid) + QLatin1Char('/') + part(recurrenceId);
}

std::optional<CalendarEventIdentifier> CalendarEventIdentifier::decode(const QString &identifier)
{
    const QStringList parts = identifier.split(QLatin1Char('/'));
    // The split keeps empty parts, so a trailing "/" still yields three.
    if (parts.size() != 3)
        return std::nullopt;
    auto part = [](const QString &text) { return QUrl::fromPercentEncoding(text.toLatin1()); };
    CalendarEventIdentifier id{part(parts[0]), part(parts[1]), part(parts[2])};
    if (id.calendarUid.isEmpty() || id.eventUid.isEmpty())
        return std::nullopt;
    return id;
}

} // namespace ferrick::calendar
