#pragma once

#include "FerrickCalendar/PomodoroState.h"

#include <QString>

#include <optional>

namespace ferrick::calendar {

/// The texts of the timer line and of the phase-end banner. Pure.
namespace PomodoroFormatter {

/// "🍅 25:00" for work, "☕ 04:59" for a rest: whole minutes (not wrapped
/// into hours) and seconds, truncated; "00:00" for 0, negative or not finite.
QString pill(double remaining, PomodoroState::Segment segment);
/// "☕ Break" or "🍅 Work" for a running rest or work; "🍅 Done" otherwise.
QString banner(const PomodoroState &after);
/// The banner when one is given, else the pill.
QString runningLine(double remaining, PomodoroState::Segment segment, const std::optional<QString> &banner);

} // namespace PomodoroFormatter

} // namespace ferrick::calendar
