#pragma once

#include <QString>
#include <QTimeZone>

#include <optional>
#include <vector>

namespace ferrick::calendar {

/// One date phrase found in a text: its place (UTF-16 units), the moment it
/// names and a length in seconds (0 when it names none).
struct DetectedDate {
    qsizetype location = 0;
    qsizetype length = 0;
    std::optional<double> date;
    double duration = 0;
    bool operator==(const DetectedDate &) const = default;
};

/// Finds dates written in English or Russian: today, tomorrow, the day after
/// tomorrow; weekdays alone or with on/this/next (в, эту, следующую); a day
/// and a month; clock times (9:30, 7pm, at 9, в 15:00, noon); time ranges
/// (9-10am, from 9 to 10:30, с 15:00 до 16:00); lengths (for 45 min, for an
/// hour, на 2 часа). Neighbouring parts separated only by spaces or commas
/// make one phrase. A day alone is at 12:00; a time alone is today. Pure and
/// thread-safe: the expressions are built once.
class DateDetector
{
public:
    /// `now` (seconds since 1970) and `zone` say what "today" is.
    static std::vector<DetectedDate> detect(const QString &text, double now, const QTimeZone &zone);
};

} // namespace ferrick::calendar
