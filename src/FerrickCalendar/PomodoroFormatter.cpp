/*
 * Turns the time left, the segment and the state after a phase end into the short texts of the
 * timer line.
 */
#include "FerrickCalendar/PomodoroFormatter.h"

#include <cmath>

namespace ferrick::calendar::PomodoroFormatter {

QString pill(double remaining, PomodoroState::Segment segment)
{
    const QString prefix = PomodoroState::isRest(segment) ? QStringLiteral("☕ ") : QStringLiteral("🍅 ");
    // Written as a negated comparison so that NaN lands here too, before the cast to an integer.
    if (!(remaining > 0) || !std::isfinite(remaining))
        return prefix + QStringLiteral("00:00");
    // 299.9 becomes 299 and shows as 04:59; 10800 shows as 180:00, because two digits are only the
    // minimum width.
    const auto whole = static_cast<qint64>(std::trunc(remaining));
    return prefix + QStringLiteral("%1:%2").arg(whole / 60, 2, 10, QLatin1Char('0')).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

QString banner(const PomodoroState &after)
{
    if (!after.isRunning())
        return QStringLiteral("🍅 Done");
    return PomodoroState::isRest(after.segment()) ? QStringLiteral("☕ Break") : QStringLiteral("🍅 Work");
}

QString runningLine(double remaining, PomodoroState::Segment segment, const std::optional<QString> &banner)
{
    return banner ? *banner : pill(remaining, segment);
}

} // namespace ferrick::calendar::PomodoroFormatter
