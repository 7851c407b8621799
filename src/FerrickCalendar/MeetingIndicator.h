#pragma once

#include "FerrickCalendar/CalendarEvent.h"

#include <QStringList>

#include <variant>

namespace ferrick::calendar {

/// When a meeting may be joined: from 15 minutes before its start to its end, both included.
namespace MeetingJoinWindow {
inline constexpr double leadTime = 900;
bool isActive(const CalendarEvent &event, double now);
} // namespace MeetingJoinWindow

/// What counts as an online meeting: a link of a known meeting service in the
/// location or the notes, with or without its scheme. Only http and https links
/// count, so text that names another scheme never picks the program a link is
/// handed to.
namespace MeetingLinkDetector {
const QStringList &knownHosts();
bool isKnownHost(const QString &host);
/// Every http(s) link of `text`, in order (trailing punctuation left out); a link
/// written without its scheme comes back with "http://" in front.
QStringList links(const QString &text);
/// The first link of a known service: the location's before the notes'.
std::optional<QString> meetingURL(const std::optional<QString> &location, const std::optional<QString> &notes);
/// Not all-day, with a meeting link.
bool isMeeting(const CalendarEvent &event);
/// A deterministic tie-break between events that start together.
QStringList orderingKey(const CalendarEvent &event);
} // namespace MeetingLinkDetector

/// Which meeting the indicator shows, and whether it starts soon or runs now.
struct MeetingIndicator {
    struct StartsIn {
        double seconds = 0;
        bool operator==(const StartsIn &) const = default;
    };
    struct InProgress {
        bool operator==(const InProgress &) const = default;
    };
    using Phase = std::variant<StartsIn, InProgress>;

    CalendarEvent event;
    Phase phase;

    static std::optional<MeetingIndicator> current(const QList<CalendarEvent> &events, double now);
    /// When the answer of current() can next change (a window opens, the
    /// minute count drops, a meeting starts or leaves).
    static std::optional<double> nextChange(const QList<CalendarEvent> &events, double now);
    bool operator==(const MeetingIndicator &) const = default;
};

/// The indicator's texts: the pill of the collapsed hub ("● Standup · in 5 min",
/// at most 40 characters) and the status item's description.
namespace MeetingGlanceFormatter {
QString pill(const MeetingIndicator &indicator);
QString menuBarDescription(const MeetingIndicator &indicator);
} // namespace MeetingGlanceFormatter

} // namespace ferrick::calendar
