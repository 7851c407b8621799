#pragma once

#include "FerrickAwake/KeepAwakeController.h"

#include <QString>

#include <optional>

namespace ferrick::awake::KeepAwakePresentation {

/// "less than a minute", "N min", "N h" or "N h M min" (minutes rounded up).
QString remaining(double seconds);
/// The one-line state: "On — 1 h left", "Waiting for Codex or Claude to work", "Off — the timer ended", …
QString stateLine(const KeepAwakeSession &session, bool isHolding, const std::optional<KeepAwakeStopReason> &lastStop,
                  std::optional<double> secondsRemaining);
/// The closed-lid note; none where there is no lid.
std::optional<QString> closedLid(const ClosedLidOutcome &outcome);

} // namespace ferrick::awake::KeepAwakePresentation
