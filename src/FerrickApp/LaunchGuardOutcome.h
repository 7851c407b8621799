#pragma once

#include "FerrickCore/LastExit.h"
#include "FerrickCore/LaunchMode.h"

#include <optional>

namespace ferrick::app {

/// What the launch guard decided for this launch: the mode, and how the
/// previous run ended when the watchdog recorded an abnormal end.
struct LaunchGuardOutcome {
    core::LaunchMode mode = core::LaunchMode::Normal;
    std::optional<core::LastExit> lastExit;

    friend bool operator==(const LaunchGuardOutcome &, const LaunchGuardOutcome &) = default;
};

/// The previous run's abnormal end, as decided at launch; read by the settings page.
struct LaunchGuardState {
    /// Empty until the launch guard ran (and after it, when there was none).
    static inline std::optional<core::LastExit> lastExit;
};

} // namespace ferrick::app
