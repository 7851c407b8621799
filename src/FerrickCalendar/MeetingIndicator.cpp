/*
 * Finds the meeting to show right now and words it for the display. Links are pulled out of an
 * event's location and notes, and an event counts as a meeting when one of them leads to a known
 * host. `current()` picks a single meeting from those inside their join window, and `nextChange()`
 * gives the next moment at which that choice or its minute count may differ. The formatter turns
 * the result into a short pill or a longer description. Times are in seconds, and the current time
 * is always passed in.
 */
#include "FerrickCalendar/MeetingIndicator.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QUrl>

#include <cmath>

namespace ferrick::calendar {

// Both ends are included, so an event is still active at the exact second it ends; `nextChange()`
// relies on this.
bool MeetingJoinWindow::isActive(const CalendarEvent &event, double now)
{
    return now >= event.start - leadTime && now <= event.end;
}

const QStringList &MeetingLinkDetector::knownHosts()
{
    static const QStringList hosts{
        QStringLiteral("zoom.us"),          QStringLiteral("teams.microsoft.com"), QStringLiteral("teams.live.com"),
        QStringLiteral("meet.google.com"),  QStringLiteral("webex.com"),           QStringLiteral("meet.jit.si"),
        QStringLiteral("facetime.apple.com"), QStringLiteral("gotomeeting.com"),   QStringLiteral("meet.goto.com"),
        QStringLiteral("ringcentral.com"),  QStringLiteral("chime.aws"),           QStringLiteral("bigbluebutton.org"),
    };
    return hosts;
}

// Matches the host itself or a subdomain of it. The added dot makes "us02web.zoom.us" match
// "zoom.us" while "notzoom.us" does not.
bool MeetingLinkDetector::isKnownHost(const QString &host)
{
    const QString lower = host.toLower();
    for (const QString &known : knownHosts())
        if (lower == known || lower.endsWith(QLatin1Char('.') + known))
            return true;
    return false;
}

QStringList MeetingLinkDetector::links(const QString &text)
{
    // A link runs from its scheme, or from a host name written without one
    // ("www.host.org", "host.org/path"), to white space or a delimiter that
    // cannot be part of it; punctuation that ends a sentence is not kept. A host
    // name right after a slash or an "@" belongs to something else (another
    // scheme's link, a mail address) and is not a link of its own.
    static const QRegularExpression link(
        QStringLiteral(R"((?<![\w.+-])https?://[^\s<>"'`{}|\\^]+)"
                       R"(|(?<![\w.+\-/@])(?:[\p{L}\p{N}](?:[\p{L}\p{N}-]*[\p{L}\p{N}])?\.)+\p{L}{2,}(?![\w@-]))"
                       R"((?::\d+)?(?:[/?#][^\s<>"'`{}|\\^]*)?)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression scheme(QStringLiteral("^https?://"), QRegularExpression::CaseInsensitiveOption);
    QStringList found;
    for (auto it = link.globalMatch(text); it.hasNext();) {
        QString candidate = it.next().captured(0);
        while (!candidate.isEmpty() && QStringLiteral(".,;:!?)]").contains(candidate.back())) {
            // A closing bracket that closes one opened inside the link stays.
            if (candidate.back() == QLatin1Char(')') && candidate.count(QLatin1Char('(')) >= candidate.count(QLatin1Char(')')))
                break;
            candidate.chop(1);
        }
        // Without a scheme QUrl would take the host name for part of a path, and the host check in
        // `meetingURL()` would find nothing.
        if (!scheme.match(candidate).hasMatch())
            candidate.prepend(QStringLiteral("http://"));
        found.append(candidate);
    }
    return found;
}

// The location is searched before the notes, and the first link to a known host wins. Links to
// other hosts are passed over, so an unrelated link ahead of the meeting link does no harm.
std::optional<QString> MeetingLinkDetector::meetingURL(const std::optional<QString> &location,
                                                       const std::optional<QString> &notes)
{
    for (const auto *text : {&location, &notes}) {
        if (!*text || (*text)->isEmpty())
            continue;
        for (const QString &candidate : links(**text)) {
            const QUrl url(candidate, QUrl::TolerantMode);
            const QString scheme = url.scheme().toLower();
            if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
                continue;
            if (!url.host().isEmpty() && isKnownHost(url.host()))
                return candidate;
        }
    }
    return std::nullopt;
}

bool MeetingLinkDetector::isMeeting(const CalendarEvent &event)
{
    return !event.isAllDay && meetingURL(event.location, event.notes).has_value();
}

// The leading digit keeps a missing value ("0") apart from an empty one ("1") and sorts it first.
QStringList MeetingLinkDetector::orderingKey(const CalendarEvent &event)
{
    auto field = [](const std::optional<QString> &value) {
        return value ? QStringLiteral("1") + *value : QStringLiteral("0");
    };
    return {field(event.identifier),         field(event.title), field(event.calendarIdentifier),
            field(event.calendarTitle),      field(event.location), field(event.notes)};
}

std::optional<MeetingIndicator> MeetingIndicator::current(const QList<CalendarEvent> &events, double now)
{
    const CalendarEvent *choice = nullptr;
    // Upcoming meetings beat running ones. Among upcoming ones the earliest start wins, among
    // running ones the latest. With now at 1000 and starts at 900, 950, 1060 and 1120, the choice
    // is 1060; without the last two it is 950. A meeting starting exactly now counts as running.
    auto better = [now](const CalendarEvent &candidate, const CalendarEvent &held) {
        const bool candidateUpcoming = candidate.start > now;
        const bool heldUpcoming = held.start > now;
        if (candidateUpcoming != heldUpcoming)
            return candidateUpcoming;
        if (candidate.start != held.start)
            return candidateUpcoming ? candidate.start < held.start : candidate.start > held.start;
        const QStringList a = MeetingLinkDetector::orderingKey(candidate);
        const QStringList b = MeetingLinkDetector::orderingKey(held);
        for (qsizetype i = 0; i < a.size(); ++i) {
            // Equal starts are settled field by field, so the choice does not hang on the order of
            // the list. Normalizing first makes composed and decomposed spellings of the same text
            // compare as equal.
            const int order = a[i].normalized(QString::NormalizationForm_C)
                                  .compare(b[i].normalized(QString::NormalizationForm_C));
            if (order != 0)
                return order < 0;
        }
        return false;
    };
    for (const CalendarEvent &event : events) {
        if (event.isAllDay || !MeetingJoinWindow::isActive(event, now) || !MeetingLinkDetector::isMeeting(event))
            continue;
        if (!choice || better(event, *choice))
            choice = &event;
    }
    if (!choice)
        return std::nullopt;
    Phase phase = choice->start > now ? Phase(StartsIn{choice->start - now}) : Phase(InProgress{});
    return MeetingIndicator{*choice, phase};
}

// Takes the earliest future moment over all meetings, or nothing when none has a change ahead.
// Each meeting offers one moment, depending on whether it is before its join window, counting down
// or running.
std::optional<double> MeetingIndicator::nextChange(const QList<CalendarEvent> &events, double now)
{
    std::optional<double> earliest;
    for (const CalendarEvent &event : events) {
        if (!MeetingLinkDetector::isMeeting(event))
            continue;
        std::optional<double> moment;
        if (now < event.start - MeetingJoinWindow::leadTime) {
            moment = event.start - MeetingJoinWindow::leadTime;
        } else if (now < event.start) {
            // The countdown is rounded up, so it changes on whole minutes before the start. With
            // 150 seconds left it reads 3 minutes, and the next change comes at 120 seconds before
            // the start, 30 seconds from now. In the last minute the moment is the start itself.
            const double minutes = std::ceil((event.start - now) / 60.0);
            moment = event.start - (minutes - 1) * 60.0;
        } else if (now <= event.end) {
            // The end still belongs to the window, so the meeting is only gone a second later.
            moment = event.end + 1;
        }
        if (moment && *moment > now && (!earliest || *moment < *earliest))
            earliest = moment;
    }
    return earliest;
}

namespace {

QString timing(const MeetingIndicator::Phase &phase)
{
    // Rounding up means 61 seconds reads as 2 minutes, and a meeting that has not begun never
    // shows 0.
    if (const auto *startsIn = std::get_if<MeetingIndicator::StartsIn>(&phase))
        return QStringLiteral("in %1 min").arg(qint64(std::ceil(startsIn->seconds / 60.0)));
    return QStringLiteral("now");
}

// Counts characters as a reader sees them, not UTF-16 units, so an emoji made of several units
// counts as one.
qsizetype graphemeCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

// Cuts only at grapheme boundaries, so a combined character is never split. Text shorter than the
// count comes back whole.
QString firstGraphemes(const QString &text, qsizetype count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype next = finder.toNextBoundary();
        if (next == -1)
            break;
        end = next;
    }
    return text.left(end);
}

} // namespace

QString MeetingGlanceFormatter::pill(const MeetingIndicator &indicator)
{
    const QString suffix = QStringLiteral(" \u00B7 ") + timing(indicator.phase);
    QString name = indicator.event.title.trimmed();
    if (name.isEmpty())
        name = QStringLiteral("Meeting");
    // The whole pill is kept to 40 visible characters, two of them for the dot and its space. The
    // suffix for "in 5 min" takes 11, leaving 27 for the name; a longer name is cut to 26 plus the
    // ellipsis.
    const qsizetype budget = 40 - 2 - graphemeCount(suffix);
    if (graphemeCount(name) > budget)
        name = firstGraphemes(name, std::max<qsizetype>(budget - 1, 0)) + QStringLiteral("\u2026");
    return QStringLiteral("\u25CF ") + name + suffix;
}

// Unlike the pill, this keeps the full title, and a blank title leaves out the colon as well.
QString MeetingGlanceFormatter::menuBarDescription(const MeetingIndicator &indicator)
{
    QString text = QStringLiteral("Meeting ") + timing(indicator.phase);
    const QString title = indicator.event.title.trimmed();
    if (!title.isEmpty())
        text += QStringLiteral(": ") + title;
    return text;
}

} // namespace ferrick::calendar
