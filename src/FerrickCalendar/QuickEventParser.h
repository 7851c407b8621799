#pragma once

#include "FerrickCalendar/DateDetector.h"

#include <functional>
#include <variant>

namespace ferrick::calendar {

/// The reading of one typed line.
struct QuickEventParse {
    struct Parsed {
        QString title;
        double start = 0;
        double duration = 0;
        bool operator==(const Parsed &) const = default;
    };
    struct NoDate {
        bool operator==(const NoDate &) const = default;
    };
    struct NoTitle {
        bool operator==(const NoTitle &) const = default;
    };
    /// A day phrase the detected date does not cover, or a time without a day.
    struct UncertainDate {
        bool operator==(const UncertainDate &) const = default;
    };
    using Value = std::variant<Parsed, NoDate, NoTitle, UncertainDate>;
    Value value;
    bool operator==(const QuickEventParse &) const = default;
};

/// A clock time in a text ("9:30", "7pm", "at 9", "в 15:00") with the place of the whole match.
struct ClockTime {
    int hour = 0;
    int minute = 0;
    qsizetype location = 0;
    qsizetype length = 0;

    static std::optional<ClockTime> extract(const QString &text);
    /// The day of `date` at this time in `zone`.
    std::optional<double> applied(double date, const QTimeZone &zone) const;
    bool operator==(const ClockTime &) const = default;
};

/// Turns a line such as "Dentist tomorrow at 9:30" into a title, a start and
/// a length, or into one of three refusals. The date detector reads the
/// date; English and Russian day phrases it did not cover make the line
/// uncertain, so nothing is added on a guess.
namespace QuickEventParser {
inline constexpr double defaultDuration = 1800;
using Detect = std::function<std::vector<DetectedDate>(const QString &)>;
/// With the system time zone and the current time.
QuickEventParse parse(const QString &text);
QuickEventParse parse(const QString &text, const QTimeZone &zone, const Detect &detectDates);
/// The text with [location, location+length) cut out and its ends tidied.
QString cut(const QString &text, qsizetype location, qsizetype length);
} // namespace QuickEventParser

} // namespace ferrick::calendar
