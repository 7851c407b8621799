#pragma once

#include "FerrickDock/SwitcherEvent.h"
#include "Platform/SwitchKeyTap.h"

#include <optional>

namespace ferrick::dock {

/// Turns the switch tap's events into the key machine's vocabulary.
namespace SwitcherTapMapping {
/// Option, Shift, Command and Control of the modifier flags; every other bit
/// (Caps Lock, Fn, numeric pad) is dropped.
SwitcherFlags flags(core::ModifierFlags modifiers);
/// The machine's event for a tap event: key down, key up, a modifier change,
/// or the tap's interruption.
SwitcherEvent event(const platform::SwitchKeyTap::Event &event);
} // namespace SwitcherTapMapping

} // namespace ferrick::dock
