#pragma once

#include "FerrickHub/BubbleForm.h"

#include <optional>

namespace ferrick::hub {

/// What a step of the tear-off reports.
enum class TearOffEvent { TornOff, Merged };
/// How a released drag ends.
enum class TearOffRelease { SpringBackToEdge, DockAsButton };

/// Decides when a pulled tab tears off (a pull of 64 points) and when a free
/// drop merges back into the edge (its rim within 6 points of it, not within
/// 0.25 s of the tear).
struct TearOffMachine {
    enum class Mode { Idle, Stretching, Free };

    static constexpr double tearDistance = 64;
    static constexpr double mergeGap = 6;
    static constexpr double mergeGuardSeconds = 0.25;

    BubbleForm form = BubbleForm::EdgeNotch;
    Mode mode = Mode::Idle;
    double originDepth = 0;
    std::optional<double> tornAt;

    std::optional<TearOffEvent> move(double pointerDepth, double dropGap, double at);

    friend bool operator==(const TearOffMachine &, const TearOffMachine &) = default;
};

} // namespace ferrick::hub
