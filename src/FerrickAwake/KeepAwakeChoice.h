#pragma once

#include "FerrickAwake/KeepAwakeController.h"

#include <QString>

#include <array>
#include <optional>

namespace ferrick::awake {

/// The nine keep-awake choices of the status menu and the settings row, in
/// their order.
enum class KeepAwakeChoice { Off, Minutes30, Hours1, Hours2, Hours4, Hours8, Hours12, UntilTurnedOff, WhileAgentsWork };

namespace KeepAwakeChoices {

inline constexpr std::array<KeepAwakeChoice, 9> all{
    KeepAwakeChoice::Off,    KeepAwakeChoice::Minutes30, KeepAwakeChoice::Hours1,
    KeepAwakeChoice::Hours2, KeepAwakeChoice::Hours4,    KeepAwakeChoice::Hours8,
    KeepAwakeChoice::Hours12, KeepAwakeChoice::UntilTurnedOff, KeepAwakeChoice::WhileAgentsWork};

/// Title case, for the menu ("1 Hour").
QString menuTitle(KeepAwakeChoice choice);
/// Sentence case, for the settings row ("1 hour").
QString label(KeepAwakeChoice choice);
/// The request a choice starts; none for Off.
std::optional<KeepAwakeRequest> request(KeepAwakeChoice choice);
/// The choice matching a request: a duration that is not exactly one of the
/// listed ones, and no request, give Off.
KeepAwakeChoice fromRequest(const std::optional<KeepAwakeRequest> &request);
/// Starts the choice's request, or stops the controller for Off.
void apply(KeepAwakeChoice choice, KeepAwakeController &controller);

} // namespace KeepAwakeChoices

} // namespace ferrick::awake
