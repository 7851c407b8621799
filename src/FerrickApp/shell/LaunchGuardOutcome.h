#pragma once

#include "FerrickCore/LastExit.h"
#include "FerrickCore/LaunchMode.h"

#include <QString>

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
    /// Why crash protection is off for this run although it was asked for
    /// (a launch-guard folder that is a file, a "runs" that is a folder, …);
    /// empty when it works. The feedback report carries it.
    static inline std::optional<QString> problem;
};

} // namespace ferrick::app
