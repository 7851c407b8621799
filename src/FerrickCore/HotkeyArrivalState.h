#pragma once

namespace ferrick::core {

/// Where a shortcut's arrival check stands.
enum class HotkeyArrivalState { Idle, Waiting, Arrived, DidNotArrive };

} // namespace ferrick::core
