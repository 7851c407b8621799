#pragma once

namespace ferrick::core {

/// What the router answers a transport for one key event: let the event reach
/// the focused application, or keep it from every other application.
enum class HotkeyDisposition { PassThrough, Swallow };

} // namespace ferrick::core
