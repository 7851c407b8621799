#pragma once

namespace ferrick::core {

/// How the program starts: normally, or in safe mode (a status item with only
/// update, feedback and quit, and no modules).
enum class LaunchMode {
    Normal,
    Safe,
};

} // namespace ferrick::core
