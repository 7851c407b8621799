/*
 * Turns events into display lines, picks the next one and builds the link that opens an event in
 * the desktop calendar. nextEventLine joins nextEventIndex with eventLine, while eventURL takes
 * the stored identifier apart and puts its parts into a query.
 */
#include "FerrickCalendar/CalendarEventFormatter.h"

#include <QDateTime>

#include <cmath>
#include <QUrl>
#include <QUrlQuery>

namespace ferrick::calendar {

CalendarEventFormatter::CalendarEventFormatter(std::optional<QTimeZone> zone)
    : m_zone(std::move(zone))
{
}

QString CalendarEventFormatter::timecode(double date) const
{
    // Rounds down rather than towards zero, which matters before 1970: -0.0005 seconds becomes -1
    // ms and reads 23:59 in UTC, not 00:00.
    const QDateTime time =
        QDateTime::fromMSecsSinceEpoch(qint64(std::floor(date * 1000)), m_zone.value_or(QTimeZone::systemTimeZone()));
    return time.toString(QStringLiteral("HH:mm"));
}

QString CalendarEventFormatter::eventLine(const CalendarEvent &event) const
{
    const QString head = event.isAllDay ? QStringLiteral("all-day") : timecode(event.start);
    return head + QStringLiteral("  ") + event.title;
}

std::optional<qsizetype> CalendarEventFormatter::nextEventIndex(const QList<CalendarEvent> &events, double now)
{
    std::optional<qsizetype> best;
    for (qsizetype i = 0; i < events.size(); ++i) {
        // An event ending exactly at now is over; one already running still counts. At 100, events
        // 50–100, 90–200 and 80–150 give index 2.
        if (!(events[i].end > now))
            continue;
        if (!best || events[i].start < events[*best].start)
            best = i;
    }
    return best;
}

std::optional<QString> CalendarEventFormatter::nextEventLine(const QList<CalendarEvent> &events, double now) const
{
    if (const auto index = nextEventIndex(events, now))
        return eventLine(events[*index]);
    return std::nullopt;
}

std::optional<QString> CalendarEventLinkBuilder::eventURL(const CalendarEvent &event)
{
    if (!event.identifier || event.identifier->isEmpty())
        return std::nullopt;
    const auto id = CalendarEventIdentifier::decode(*event.identifier);
    if (!id)
        return std::nullopt;
    QUrlQuery query;
    // Encoded beforehand so that delimiters stay inside their value: "a&b" goes in as "a%26b".
    auto item = [](const QString &text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); };
    query.addQueryItem(QStringLiteral("source-uid"), item(id->calendarUid));
    query.addQueryItem(QStringLiteral("comp-uid"), item(id->eventUid));
    // Present only for one occurrence of a repeating event.
    if (!id->recurrenceId.isEmpty())
        query.addQueryItem(QStringLiteral("comp-rid"), item(id->recurrenceId));
    // An empty authority keeps the "calendar:///" form the desktop calendar expects.
    return QStringLiteral("calendar:///?") + query.toString(QUrl::FullyEncoded);
}

} // namespace ferrick::calendar
