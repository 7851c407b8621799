/*
 * Splits a typed line, in Russian or English, into an event title, a start and a duration. A date
 * detector finds the day; its range is cut out of the line, a clock time found in what is left
 * sets the time on that day, and the remaining words become the title. The day wording expression
 * cross-checks the detector: a day it finds outside the detected range makes the result uncertain.
 * Positions refer to the string that was searched, so each cut must use that same string.
 */
#include "FerrickCalendar/QuickEventParser.h"

#include <QDateTime>
#include <QRegularExpression>

#include <cmath>

namespace ferrick::calendar {

namespace {

// Extended syntax ignores the spaces and line breaks in the pattern, so a space to be matched has
// to be written as \s. Unicode properties make Cyrillic letters count as word characters; without
// them \b would find no boundary around a Russian word. The boundaries also keep "завтра" from
// matching inside "послезавтра".
const QRegularExpression &dayWording()
{
    static const QString modifier = QStringLiteral(
        R"((?:(?:следующ|будущ|ближайш|прошл)(?:ий|его|ему|им|ем|ая|ей|ую|ее)|эт(?:от|ого|ому|им|ом|а|ой|у|о)))");
    static const QString weekdays = QStringLiteral(
        R"((?:понедельник(?:а|у|ом|е)?|вторник(?:а|у|ом|е)?|сред(?:а|ы|у|е|ой)|четверг(?:а|у|ом|е)?|пятниц(?:а|ы|у|е|ей)|суббот(?:а|ы|у|е|ой)|воскресень(?:е|я|ю|ем|и)))");
    static const QString genitive = QStringLiteral(
        R"((?:января|февраля|марта|апреля|мая|июня|июля|августа|сентября|октября|ноября|декабря))");
    static const QString nominative =
        QStringLiteral(R"((?:январь|февраль|март|апрель|май|июнь|июль|август|сентябрь|октябрь|ноябрь|декабрь))");
    static const QString prepositional =
        QStringLiteral(R"((?:январе|феврале|марте|апреле|мае|июне|июле|августе|сентябре|октябре|ноябре|декабре))");
    static const QString numbers = QStringLiteral(
        R"((?:один|одну|два|две|три|четыре|пять|шесть|семь|восемь|девять|десять|одиннадцать|двенадцать|тринадцать|четырнадцать|пятнадцать|шестнадцать|семнадцать|восемнадцать|девятнадцать|двадцать|тридцать|сорок|пятьдесят|шестьдесят|семьдесят|восемьдесят|девяносто|сто|пару))");
    static const QString pattern =
        QStringLiteral("\\b(?:\n    сегодня|завтра|послезавтра|послепослезавтра|вчера|позавчера\n")
        + QStringLiteral("  | (?:") + modifier + QStringLiteral("\\s+)?") + weekdays + QStringLiteral("\n")
        + QStringLiteral("  | ") + modifier + QStringLiteral("\\s+недел(?:я|ю|е|и|ей)\n")
        + QStringLiteral("  | (?:0?[1-9]|[12][0-9]|3[01])\\s+") + genitive + QStringLiteral("\n")
        + QStringLiteral("  | ") + nominative + QStringLiteral("\\s+\\d{4}\n")
        + QStringLiteral("  | в\\s+(?<monthDate>") + prepositional + QStringLiteral("(?:\\s+\\d{4})?)\n")
        + QStringLiteral("  | через\\s+(?:(?:\\d+|") + numbers + QStringLiteral("(?:\\s+") + numbers
        + QStringLiteral(")*)\\s+)?\n        (?:день|дня|дней|неделю|недели|недель)\n")
        + QStringLiteral("  | today\n  | (?:day\\s+after\\s+)?tomorrow\n")
        + QStringLiteral("  | (?:(?:next|last|this)\\s+)?\n        (?:monday|tuesday|wednesday|thursday|friday|saturday|sunday)\n")
        + QStringLiteral(")\\b");
    static const QRegularExpression expression(pattern, QRegularExpression::CaseInsensitiveOption
                                                            | QRegularExpression::ExtendedPatternSyntaxOption
                                                            | QRegularExpression::UseUnicodePropertiesOption);
    return expression;
}

// The time has to stand between white space or the ends of the text, so the digits in "A12" are
// not taken. A bare number does match; extract decides whether it counts as a time.
const QRegularExpression &clockExpression()
{
    static const QRegularExpression expression(
        QStringLiteral(R"((?:(?<=^)|(?<=\s))(?:(?<prep>в|at)\s+)?(?<h>\d{1,2})(?::(?<m>\d{2}))?\s*(?<mer>am|pm)?(?=\s|$))"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return expression;
}

// Drops prepositions stranded at either end once a date or time is cut out: "Встреча в" becomes
// "Встреча". A title of prepositions alone ends up empty, which parse reports as a missing title.
QString tidyTitle(const QString &raw)
{
    static const QStringList prepositions{QStringLiteral("в"),  QStringLiteral("во"), QStringLiteral("на"),
                                          QStringLiteral("at"), QStringLiteral("on"), QStringLiteral("к")};
    QStringList words = raw.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    while (!words.isEmpty() && prepositions.contains(words.last().toLower()))
        words.removeLast();
    while (!words.isEmpty() && prepositions.contains(words.first().toLower()))
        words.removeFirst();
    return words.join(QLatin1Char(' '));
}

} // namespace

std::optional<ClockTime> ClockTime::extract(const QString &text)
{
    const QRegularExpression &expression = clockExpression();
    if (!expression.isValid())
        return std::nullopt;
    for (auto it = expression.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        const bool hasPrep = m.capturedLength(QStringLiteral("prep")) > 0;
        const bool hasMinutes = m.capturedLength(QStringLiteral("m")) > 0;
        const QString mer = m.captured(QStringLiteral("mer")).toLower();
        // A number needs a preposition, minutes or am/pm to count as a time, so the 3 in "купить 3
        // яблока" is passed over and the search goes on.
        if (!hasPrep && !hasMinutes && mer.isEmpty())
            continue;
        int hour = m.captured(QStringLiteral("h")).toInt();
        const int minute = hasMinutes ? m.captured(QStringLiteral("m")).toInt() : 0;
        // From 12-hour to 24-hour time: 9 pm is 21, 12 pm stays 12 and 12 am becomes 0.
        if (mer == QLatin1String("pm") && hour < 12)
            hour += 12;
        else if (mer == QLatin1String("am") && hour == 12)
            hour = 0;
        if (hour < 0 || hour > 23 || minute < 0 || minute > 59)
            continue;
        return ClockTime{hour, minute, m.capturedStart(), m.capturedLength()};
    }
    return std::nullopt;
}

std::optional<double> ClockTime::applied(double date, const QTimeZone &zone) const
{
    // Rounding down, not towards zero, keeps the day right before 1970: in UTC, -0.0005 s becomes
    // -1 ms, still 31 December 1969, where truncation would give 0, the next day.
    const QDate day = QDateTime::fromMSecsSinceEpoch(qint64(std::floor(date * 1000)), zone).date();
    const QDateTime moment(day, QTime(hour, minute), zone);
    if (!moment.isValid())
        return std::nullopt;
    return double(moment.toMSecsSinceEpoch()) / 1000.0;
}

QString QuickEventParser::cut(const QString &text, qsizetype location, qsizetype length)
{
    QString replaced = text;
    // A space takes the place of the cut range so that the words on either side do not run
    // together. "Lunch, tomorrow" without "tomorrow" gives "Lunch", as the comma left at the edge
    // is trimmed below.
    replaced.replace(location, length, QLatin1Char(' '));
    static const QRegularExpression space(QStringLiteral(R"(\s+)"), QRegularExpression::UseUnicodePropertiesOption);
    QString joined = replaced.split(space, Qt::SkipEmptyParts).join(QLatin1Char(' '));
    static const QString trimmed = QStringLiteral(" ,.\u2014-\u2013:;");
    qsizetype begin = 0;
    qsizetype end = joined.size();
    while (begin < end && trimmed.contains(joined[begin]))
        ++begin;
    while (end > begin && trimmed.contains(joined[end - 1]))
        --end;
    return joined.mid(begin, end - begin);
}

QuickEventParse QuickEventParser::parse(const QString &text)
{
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const double now = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    return parse(text, zone, [now, zone](const QString &t) { return DateDetector::detect(t, now, zone); });
}

QuickEventParse QuickEventParser::parse(const QString &text, const QTimeZone &zone, const Detect &detectDates)
{
    const QString line = text.trimmed();
    if (line.isEmpty())
        return {QuickEventParse::NoDate{}};
    std::optional<DetectedDate> found;
    if (detectDates)
        for (const DetectedDate &result : detectDates(line))
            if (result.date) {
                found = result;
                break;
            }
    const QRegularExpression &wording = dayWording();
    if (!found) {
        if (wording.isValid() && wording.match(line).hasMatch())
            return {QuickEventParse::UncertainDate{}};
        return {QuickEventParse::NoDate{}};
    }
    const qsizetype dateBegin = found->location;
    const qsizetype dateEnd = found->location + found->length;
    if (wording.isValid())
        for (auto it = wording.globalMatch(line); it.hasNext();) {
            const auto m = it.next();
            // For a month after "в" only the month and year are compared, so a detected range that
            // leaves out the preposition still covers the wording.
            const bool month = m.capturedStart(QStringLiteral("monthDate")) >= 0;
            const qsizetype begin = month ? m.capturedStart(QStringLiteral("monthDate")) : m.capturedStart();
            const qsizetype end = month ? m.capturedEnd(QStringLiteral("monthDate")) : m.capturedEnd();
            // If the detector covers only "завтра" in "завтра или в пятницу", then "пятницу" lies
            // outside its range and no single day is certain.
            if (begin < dateBegin || end > dateEnd)
                return {QuickEventParse::UncertainDate{}};
        }
    const QString dateText = line.mid(dateBegin, found->length);
    // A detected range that is nothing but a clock time, such as "в 15:00", names no day.
    if (const auto clock = ClockTime::extract(dateText); clock && cut(dateText, clock->location, clock->length).isEmpty())
        return {QuickEventParse::UncertainDate{}};
    QString raw = cut(line, dateBegin, found->length);
    double start = *found->date;
    // For "Ужин завтра 19:30" with "завтра" detected, raw is "Ужин 19:30"; the start moves to
    // 19:30 on the detected day and the title becomes "Ужин". If the time cannot be applied, the
    // detector's start stays.
    if (const auto clock = ClockTime::extract(raw)) {
        start = clock->applied(start, zone).value_or(start);
        raw = cut(raw, clock->location, clock->length);
    }
    const QString title = tidyTitle(raw);
    if (title.isEmpty())
        return {QuickEventParse::NoTitle{}};
    return {QuickEventParse::Parsed{title, start, found->duration > 0 ? found->duration : defaultDuration}};
}

} // namespace ferrick::calendar
