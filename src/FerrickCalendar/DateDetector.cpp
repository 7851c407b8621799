/*
 * Turns free text into dated phrases in two stages. Three regular-expression passes first collect
 * day, clock-time and length parts with their positions, without regard to each other, so their
 * matches may overlap. detect() then sorts the parts, drops the overlapping ones and joins
 * neighbours into phrases, each holding at most one day, one time or range, and one length. Day
 * parts are already resolved against today in the caller's zone, while clock times stay as minutes
 * since midnight until the phrase is assembled.
 */
#include "FerrickCalendar/DateDetector.h"

#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace ferrick::calendar {

namespace {

// Unicode properties make \w and \b treat Cyrillic letters as word characters; without them the
// word boundaries around the Russian words would not match.
constexpr auto options = QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption;

enum class Kind { Day, Time, Range, Length };

// One match, covering the text from start up to, not including, end. Only the fields that belong
// to its kind are meaningful.
struct Part {
    Kind kind;
    qsizetype start = 0;
    qsizetype end = 0;
    // Day: an offset from today in days, or a date.
    std::optional<QDate> day;
    // Time and range: minutes since midnight.
    int from = 0;
    // May be less than or equal to from when a range runs past midnight; detect() handles the
    // wrap.
    int to = 0;
    // Length: seconds.
    double seconds = 0;
};

// Matches by prefix, so full names, short forms and Russian case endings all work. Gives 1 to 12,
// or 0 for no month.
int monthNumber(const QString &word)
{
    static const QStringList english{QStringLiteral("jan"), QStringLiteral("feb"), QStringLiteral("mar"),
                                     QStringLiteral("apr"), QStringLiteral("may"), QStringLiteral("jun"),
                                     QStringLiteral("jul"), QStringLiteral("aug"), QStringLiteral("sep"),
                                     QStringLiteral("oct"), QStringLiteral("nov"), QStringLiteral("dec")};
    // The short May prefix also fits the Russian word for March, so March must be tested first:
    // "марта" stops at the third entry and "мая" goes on to the fifth.
    static const QStringList russian{QStringLiteral("янв"), QStringLiteral("фев"), QStringLiteral("мар"),
                                     QStringLiteral("апр"), QStringLiteral("ма"),  QStringLiteral("июн"),
                                     QStringLiteral("июл"), QStringLiteral("авг"), QStringLiteral("сен"),
                                     QStringLiteral("окт"), QStringLiteral("ноя"), QStringLiteral("дек")};
    const QString lower = word.toLower();
    for (int i = 0; i < 12; ++i)
        if (lower.startsWith(english[i]) || lower.startsWith(russian[i]))
            return i + 1;
    return 0;
}

// Monday is 1 and Sunday 7, the numbering of QDate::dayOfWeek(), which findDays() subtracts from
// it. An unknown word gives 0.
int weekdayNumber(const QString &word)
{
    static const QStringList english{QStringLiteral("mon"), QStringLiteral("tue"), QStringLiteral("wed"),
                                     QStringLiteral("thu"), QStringLiteral("fri"), QStringLiteral("sat"),
                                     QStringLiteral("sun")};
    static const QStringList russian{QStringLiteral("пон"), QStringLiteral("вто"), QStringLiteral("сре"),
                                     QStringLiteral("чет"), QStringLiteral("пят"), QStringLiteral("суб"),
                                     QStringLiteral("вос")};
    const QString lower = word.toLower();
    for (int i = 0; i < 7; ++i)
        if (lower.startsWith(english[i]) || lower.startsWith(russian[i]))
            return i + 1;
    return 0;
}

/// Minutes since midnight, or -1 when the hour and minute make no time.
int clockMinutes(const QString &hourText, const QString &minuteText, const QString &meridiem)
{
    bool ok = false;
    int hour = hourText.toInt(&ok);
    if (!ok)
        return -1;
    // With no minute text, ok keeps the true left by the hour, so "7" passes as 7:00.
    const int minute = minuteText.isEmpty() ? 0 : minuteText.toInt(&ok);
    if (!ok || minute > 59)
        return -1;
    const QString mer = meridiem.toLower().remove(QLatin1Char('.'));
    if (!mer.isEmpty()) {
        // With am or pm the hour must be 1 to 12: "12am" becomes 0, "12pm" stays 720 and "7pm"
        // becomes 1140, while "15pm" is refused.
        if (hour < 1 || hour > 12)
            return -1;
        if (mer == QLatin1String("pm") && hour < 12)
            hour += 12;
        if (mer == QLatin1String("am") && hour == 12)
            hour = 0;
    }
    if (hour > 23)
        return -1;
    return hour * 60 + minute;
}

// Adds three capture groups: hour, minute and am/pm. The expressions built from it read their
// captures by number, so a group added here shifts those that follow.
const QString hourPattern = QStringLiteral(R"((\d{1,2})(?:[:.](\d{2}))?\s*(a\.?m\.?|p\.?m\.?)?)");

void findDays(const QString &text, QDate today, std::vector<Part> &parts)
{
    static const QRegularExpression relative(
        QStringLiteral(R"(\b(?:(the\s+)?day\s+after\s+tomorrow|tomorrow|today|tonight|послезавтра|завтра|сегодня)\b)"),
        options);
    for (auto it = relative.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        const QString word = m.captured(0).toLower();
        int offset = 0;
        // "day after tomorrow" also contains "tomorrow", but it does not start with it, so the two
        // tests stay apart. Today, tonight and their Russian counterpart keep offset 0.
        if (word.contains(QLatin1String("after")) || word == QStringLiteral("послезавтра"))
            offset = 2;
        else if (word.startsWith(QLatin1String("tomorrow")) || word == QStringLiteral("завтра"))
            offset = 1;
        parts.push_back({Kind::Day, m.capturedStart(), m.capturedEnd(), today.addDays(offset)});
    }

    static const QRegularExpression weekday(
        QStringLiteral(R"(\b(?:(?:(on|this|next)\s+)?(monday|tuesday|wednesday|thursday|friday|saturday|sunday))"
                       R"(|(?:(?:во?)\s+)?(?:(эт(?:от|у|о)|следующ(?:ий|ую|ее))\s+)?)"
                       R"((понедельник|вторник|сред[ау]|четверг|пятниц[ау]|суббот[ау]|воскресенье))\b)"),
        options);
    for (auto it = weekday.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        // Group 2 is filled only by the English branch; the Russian one uses groups 3 and 4.
        const bool english = m.capturedLength(2) > 0;
        const int wanted = weekdayNumber(english ? m.captured(2) : m.captured(4));
        const QString modifier = (english ? m.captured(1) : m.captured(3)).toLower();
        const bool next = modifier == QLatin1String("next") || modifier.startsWith(QStringLiteral("следующ"));
        // The nearest such day, counting today. On a Wednesday (3), Friday (5) is (5 - 3 + 7) % 7
        // = 2 days ahead, and Wednesday itself is 0.
        QDate day = today.addDays((wanted - today.dayOfWeek() + 7) % 7);
        // On a Wednesday, "next Friday" is 7 - 3 + 5 = 9 days ahead, and "next Monday" is 7 - 3 +
        // 1 = 5.
        if (next) // The day of the following week.
            day = today.addDays(7 - today.dayOfWeek() + wanted);
        parts.push_back({Kind::Day, m.capturedStart(), m.capturedEnd(), day});
    }

    static const QString monthsEn = QStringLiteral(
        R"((january|february|march|april|may|june|july|august|september|october|november|december|jan|feb|mar|apr|jun|jul|aug|sept|sep|oct|nov|dec))");
    static const QRegularExpression dayMonth(
        QStringLiteral(R"(\b(?:on\s+)?(?:the\s+)?(\d{1,2})(?:st|nd|rd|th)?(?:\s+of)?\s+)") + monthsEn
            + QStringLiteral(R"(\b|\b(?:on\s+)?)") + monthsEn
            + QStringLiteral(R"(\s+(\d{1,2})(?:st|nd|rd|th)?\b|\b(\d{1,2})\s+(января|февраля|марта|апреля|мая|июня|)")
            + QStringLiteral(R"(июля|августа|сентября|октября|ноября|декабря)\b)"),
        options);
    for (auto it = dayMonth.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        int dayNumber = 0;
        int month = 0;
        // Three word orders share the expression: English day then month (groups 1 and 2), English
        // month then day (3 and 4), and Russian day then month (5 and 6).
        if (m.capturedLength(1)) {
            dayNumber = m.captured(1).toInt();
            month = monthNumber(m.captured(2));
        } else if (m.capturedLength(3)) {
            month = monthNumber(m.captured(3));
            dayNumber = m.captured(4).toInt();
        } else {
            dayNumber = m.captured(5).toInt();
            month = monthNumber(m.captured(6));
        }
        QDate day(today.year(), month, dayNumber);
        if (!day.isValid())
            continue;
        // No year is read, so a day already past means next year, while today's own date stays.
        // The second validity check matters for 29 February: once past in a leap year, it has no
        // counterpart in the next.
        if (day < today)
            day = QDate(today.year() + 1, month, dayNumber);
        if (day.isValid())
            parts.push_back({Kind::Day, m.capturedStart(), m.capturedEnd(), day});
    }
}

void findTimes(const QString &text, std::vector<Part> &parts)
{
    static const QRegularExpression range(
        QStringLiteral(R"((?<![\w:.])(?:(from|between|с)\s+)?)") + hourPattern
            + QStringLiteral(R"(\s*(?:-|–|—|to|till|until|and|до|по)\s*)") + hourPattern + QStringLiteral(R"((?![\w:]))"),
        options);
    for (auto it = range.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        // Two bare numbers such as "3-4" could be anything, so a range needs an opening word,
        // minutes or am/pm on at least one side.
        const bool marked = m.capturedLength(1) || m.capturedLength(3) || m.capturedLength(4) || m.capturedLength(6)
                            || m.capturedLength(7);
        if (!marked)
            continue;
        QString firstMeridiem = m.captured(4);
        const QString secondMeridiem = m.captured(7);
        if (firstMeridiem.isEmpty() && !secondMeridiem.isEmpty()) {
            // "9-11am", "11-1pm": the first takes the second's half of the day
            // unless that would put it after the end.
            firstMeridiem = secondMeridiem;
            // For "11-1pm" the end is 780 and 11pm would be 1380, so the start flips to am and
            // becomes 660. For "9-11am", 540 is before 660 and nothing flips.
            const int end = clockMinutes(m.captured(5), m.captured(6), secondMeridiem);
            const int start = clockMinutes(m.captured(2), m.captured(3), firstMeridiem);
            if (start >= 0 && end >= 0 && start > end)
                firstMeridiem = secondMeridiem.toLower().startsWith(QLatin1Char('p')) ? QStringLiteral("am")
                                                                                        : QStringLiteral("pm");
        }
        const int from = clockMinutes(m.captured(2), m.captured(3), firstMeridiem);
        const int to = clockMinutes(m.captured(5), m.captured(6), secondMeridiem);
        if (from < 0 || to < 0)
            continue;
        Part part{Kind::Range, m.capturedStart(), m.capturedEnd(), std::nullopt};
        part.from = from;
        part.to = to;
        parts.push_back(part);
    }

    // The lookarounds keep pieces of longer numbers out: in "9:305" neither "9:30" nor "9"
    // matches, as a digit or a colon follows.
    static const QRegularExpression time(
        QStringLiteral(R"((?<![\w:.])(?:(at|@|в|во|around|about|около)\s+)?)") + hourPattern
            + QStringLiteral(R"((?![\w:])|\b(?:at\s+)?(noon|midday|midnight)\b|(?<!\w)(?:в\s+)?(полдень|полночь)(?!\w))"),
        options);
    for (auto it = time.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        int minutes = -1;
        // The English and Russian names sit in separate branches, so at most one of the two
        // captures holds text.
        const QString named = (m.captured(5) + m.captured(6)).toLower();
        if (!named.isEmpty()) {
            minutes = named == QLatin1String("midnight") || named == QStringLiteral("полночь") ? 0 : 12 * 60;
        } else {
            // A bare number is no time: it needs a preposition, minutes or am/pm.
            if (!m.capturedLength(1) && !m.capturedLength(3) && !m.capturedLength(4))
                continue;
            minutes = clockMinutes(m.captured(2), m.captured(3), m.captured(4));
        }
        if (minutes < 0)
            continue;
        Part part{Kind::Time, m.capturedStart(), m.capturedEnd(), std::nullopt};
        part.from = minutes;
        parts.push_back(part);
    }
}

void findLengths(const QString &text, std::vector<Part> &parts)
{
    static const QRegularExpression length(
        QStringLiteral(R"(\b(?:for|на)\s+(?:(\d+(?:[.,]\d+)?)\s*|(an?|one)\s+|(half\s+an)\s+|(полчаса|час)\b))"
                       R"((minutes|minute|mins|min|hours|hour|hrs|hr|h|минуты|минуту|минут|мин|часа|часов|час)?\b)"),
        options);
    for (auto it = length.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        const QString unit = m.captured(5).toLower();
        double seconds = 0;
        // Group 4 is a whole length in one word, half an hour or an hour, and needs no unit. The
        // other forms are dropped without one, so "for 5" gives nothing.
        if (m.capturedLength(4)) {
            if (!unit.isEmpty())
                continue;
            seconds = m.captured(4).toLower() == QStringLiteral("полчаса") ? 1800 : 3600;
        } else {
            if (unit.isEmpty())
                continue;
            double amount = 1;
            if (m.capturedLength(1)) {
                bool ok = false;
                amount = QString(m.captured(1)).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
                if (!ok)
                    continue;
            } else if (m.capturedLength(3)) {
                amount = 0.5;
            }
            const bool hours = unit.startsWith(QLatin1Char('h')) || unit.startsWith(QStringLiteral("час"));
            seconds = amount * (hours ? 3600 : 60);
        }
        // Zero is dropped, and so is anything longer than a week; exactly seven days still passes.
        if (!(seconds > 0) || seconds > 7 * 24 * 3600)
            continue;
        Part part{Kind::Length, m.capturedStart(), m.capturedEnd(), std::nullopt};
        part.seconds = seconds;
        parts.push_back(part);
    }
}

// An empty gap counts as separators too, so parts that touch are joined.
bool onlySeparators(const QString &text, qsizetype from, qsizetype to)
{
    for (qsizetype i = from; i < to; ++i) {
        const QChar c = text[i];
        if (!c.isSpace() && c != QLatin1Char(','))
            return false;
    }
    return true;
}

} // namespace

std::vector<DetectedDate> DateDetector::detect(const QString &text, double now, const QTimeZone &zone)
{
    // The zone decides the day: the same instant can be today in one zone and tomorrow in another.
    // Rounding down keeps fractional times before 1970 from moving forward.
    const QDate today = QDateTime::fromMSecsSinceEpoch(qint64(std::floor(now * 1000)), zone).date();
    std::vector<Part> parts;
    findDays(text, today, parts);
    findTimes(text, parts);
    findLengths(text, parts);
    // Earlier first; on the same start the longer; overlapping parts lose to the one kept.
    std::sort(parts.begin(), parts.end(), [](const Part &a, const Part &b) {
        return a.start != b.start ? a.start < b.start : a.end > b.end;
    });
    // In "9:30-10:30" the time pass also finds "9:30" and "10:30". The range starts with the first
    // but is longer, so it is kept and both single times fall inside it. Comparing with the last
    // kept part is enough, since kept parts are in order and do not overlap.
    std::vector<Part> kept;
    for (const Part &part : parts)
        if (kept.empty() || part.start >= kept.back().end)
            kept.push_back(part);

    std::vector<DetectedDate> found;
    // The inner loop does the advancing. The first part of a phrase finds its slot empty and is
    // taken, so every round consumes at least one part.
    for (std::size_t i = 0; i < kept.size();) {
        const Part *day = nullptr;
        const Part *time = nullptr;
        const Part *length = nullptr;
        const qsizetype start = kept[i].start;
        qsizetype end = start;
        for (; i < kept.size(); ++i) {
            const Part &part = kept[i];
            if (end != start && !onlySeparators(text, end, part.start))
                break;
            // A time and a range share a slot. A second part for a filled slot ends the phrase and
            // begins the next one, which inherits nothing from it: "tomorrow 9am, 3pm" gives two
            // results, the second dated today.
            const Part **slot = part.kind == Kind::Day ? &day : part.kind == Kind::Length ? &length : &time;
            if (*slot)
                break;
            *slot = &part;
            end = part.end;
        }
        if (!day && !time) // A length alone names no date.
            continue;
        const QDate date = day ? *day->day : today;
        const int minutes = time ? time->from : 12 * 60;
        const QDateTime moment(date, QTime(minutes / 60, minutes % 60), zone);
        DetectedDate result{start, end - start, std::nullopt, 0};
        // If the date and time make no valid moment in the zone, the phrase is still reported,
        // without a date.
        if (moment.isValid())
            result.date = double(moment.toMSecsSinceEpoch()) / 1000.0;
        if (time && time->kind == Kind::Range) {
            int span = time->to - time->from;
            // An end at or before the start belongs to the next day: 23:00 to 1:00 is 60 - 1380 +
            // 1440 = 120 minutes, and equal ends make a full day.
            if (span <= 0)
                span += 24 * 60;
            result.duration = span * 60.0;
        }
        // A stated length overrides the range's own: "9-10am for 2 hours" lasts 7200 seconds, not
        // 3600.
        if (length)
            result.duration = length->seconds;
        found.push_back(result);
    }
    return found;
}

} // namespace ferrick::calendar
