#pragma once

#include "FerrickCalendar/PomodoroState.h"

#include <QString>

#include <vector>

namespace ferrick::calendar {

/// What the person can do with the focus timer, in this order.
enum class PomodoroAction { start, pause, resume, reset, skip };

namespace PomodoroActions {
/// Every action, in declaration order.
std::vector<PomodoroAction> allCases();
/// "Start", "Pause", "Resume", "Reset", "Skip".
QString title(PomodoroAction action);
/// Start and Skip always; Resume only on a work segment; never the others.
bool isPrimary(PomodoroAction action, const PomodoroState &state);
/// The actions a state offers, in the order they are shown.
std::vector<PomodoroAction> available(const PomodoroState &state);
} // namespace PomodoroActions

} // namespace ferrick::calendar
