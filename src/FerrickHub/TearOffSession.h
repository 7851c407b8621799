#pragma once

#include "FerrickHub/SpringValue.h"
#include "FerrickHub/TearOffMachine.h"

#include <optional>

namespace ferrick::hub {

/// The physics of one drag of the side-notch tab or the round button: seven
/// springs and two tweens whose values describe the drop frame by frame. A
/// plain value stepped by its owner: no timers, no clock of its own. Depths
/// are distances from the anchored screen edge, inward; y grows upward.
struct TearOffSession {
    /// A closed range of centre positions; an inverted one is collapsed to its
    /// midpoint when made, so clamping into it is always defined.
    struct Range {
        double lo = 0;
        double hi = 0;
        static Range make(double lo, double hi);
        double clamp(double value) const;
        friend bool operator==(const Range &, const Range &) = default;
    };

    struct Release {
        TearOffRelease outcome = TearOffRelease::SpringBackToEdge;
        double centreY = 0;
        double depth = 0;
        bool reattached = false;
        friend bool operator==(const Release &, const Release &) = default;
    };

    /// What the views draw.
    struct Drop {
        double depth = 0, y = 0, radius = 0, tabDepth = 0, tabLength = 0, neck = 0, wobble = 0, buttonBlend = 0,
               notchOpacity = 0;
        friend bool operator==(const Drop &, const Drop &) = default;
    };

    TearOffMachine machine;
    SpringValue depthS, yS, radiusS, tabDepthS, tabLengthS, neckS, wobbleS;
    LinearTween blend, opacity;
    Range centreRange;
    Range buttonRange;
    bool reduceMotion = false;
    double pointerDepth = 0;
    double pointerY = 0;
    double grabDepth = 0;
    double grabY = 0;
    double clock = 0;
    double mergedAt = -9;
    std::optional<double> tornAt;

    /// A session starting from `form` with the pointer at (`pointerDepth`,
    /// `pointerY`) and the drop's centre at `restCentreY`.
    static TearOffSession make(BubbleForm form, double pointerDepth, double pointerY, double restCentreY,
                               Range centreRange, Range buttonRange, bool reduceMotion);

    /// One tick of `dt` seconds (the caller caps it at 0.1): retargets, then
    /// integrates the springs and moves the tweens.
    std::optional<TearOffEvent> advance(double dt);
    /// Re-aims the springs at the latest pointer and runs one machine step.
    std::optional<TearOffEvent> retarget();
    /// The mouse went up; called once, after the last retarget.
    Release release();
    bool isSettled() const;
    Drop drop() const;

private:
    double wantedCentreY() const;
    void applyTear();
    void applyAttach();
};

} // namespace ferrick::hub
