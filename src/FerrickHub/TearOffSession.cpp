/*
 * Animates a dragged drop by turning pointer positions into spring targets. pointerDepth and
 * pointerY are set from outside before advance() runs for a frame; it moves the clock, lets
 * retarget() aim the springs and ask the machine for a tear or merge, and then steps everything.
 * applyTear() and applyAttach() replace aims just set when the machine changes mode. release()
 * makes the machine idle and sets the final targets, after which further advance() calls play out
 * the motion until isSettled().
 */
#include "FerrickHub/TearOffSession.h"

#include "FerrickHub/BubbleAnchor.h"

#include <cmath>
#include <limits>

namespace ferrick::hub {

using Mode = TearOffMachine::Mode;

TearOffSession::Range TearOffSession::Range::make(double lo, double hi)
{
    if (lo > hi)
        lo = hi = (lo + hi) / 2;
    return {lo, hi};
}

double TearOffSession::Range::clamp(double value) const
{
    return BubbleClamp::clamp(value, lo, hi, (lo + hi) / 2);
}

TearOffSession TearOffSession::make(BubbleForm form, double pointerDepth, double pointerY, double restCentreY,
                                    Range centreRange, Range buttonRange, bool reduceMotion)
{
    const bool notch = form == BubbleForm::EdgeNotch;
    TearOffSession s;
    s.machine = {form, notch ? Mode::Stretching : Mode::Free, pointerDepth, std::nullopt};
    const double depth = notch ? 13 : 36;
    s.depthS = SpringValue::atRest(depth);
    s.yS = SpringValue::atRest(restCentreY);
    s.radiusS = SpringValue::atRest(notch ? 13 : 20);
    s.tabDepthS = SpringValue::atRest(notch ? 27 : 0);
    s.tabLengthS = SpringValue::atRest(notch ? 60 : 30);
    s.neckS = SpringValue::atRest(notch ? 26 : 0);
    s.wobbleS = SpringValue::atRest(0);
    s.blend = {notch ? 0.0 : 1.0, notch ? 0.0 : 1.0, 0.1};
    s.opacity = {notch ? 1.0 : 0.0, notch ? 1.0 : 0.0, 0.1};
    s.centreRange = Range::make(centreRange.lo, centreRange.hi);
    s.buttonRange = Range::make(buttonRange.lo, buttonRange.hi);
    s.reduceMotion = reduceMotion;
    s.pointerDepth = pointerDepth;
    s.pointerY = pointerY;
    // The offset between pointer and drop is kept so that the drop does not jump to the pointer: a
    // button at 36 grabbed at 50 keeps an offset of 14.
    s.grabDepth = pointerDepth - depth;
    s.grabY = pointerY - restCentreY;
    return s;
}

double TearOffSession::wantedCentreY() const
{
    const Range &range = machine.form == BubbleForm::EdgeNotch ? centreRange : buttonRange;
    return range.clamp(pointerY - grabY);
}

std::optional<TearOffEvent> TearOffSession::retarget()
{
    const double centreY = wantedCentreY();
    switch (machine.mode) {
    case Mode::Idle:
        return std::nullopt;
    case Mode::Stretching: {
        const double pull = pointerDepth - machine.originDepth;
        // Maps a pull of 0 to 64 onto 0 to 1. The depth falls further behind the pointer as the
        // pull grows: a pull of 32 aims at about 38.2, one of 64 at about 53.5. At 64 the radius
        // target reaches 20 and the neck 7.5.
        const double t = pull < 0 ? 0 : std::min(pull / 64, 1.0);
        const double s = std::max(pull, 0.0);
        const struct {
            SpringValue &spring;
            double target;
        } aims[] = {{depthS, 13 + 64 * (1 - std::exp(-s / 64))},
                    {radiusS, 13 + 7 * t},
                    {tabDepthS, 27 - 21 * t},
                    {tabLengthS, 60 - 32 * t},
                    {neckS, 26 - 18.5 * t},
                    {yS, centreY}};
        // mergedAt starts at -9, so a new session is not taken for one that has just merged.
        const bool snappy = clock - mergedAt < 0.4;
        for (const auto &aim : aims) {
            if (reduceMotion)
                aim.spring.jump(aim.target);
            else if (snappy)
                aim.spring.aim(aim.target, 0.28, 0.55);
            else
                aim.spring.aim(aim.target, 0.3, 1.3);
        }
        // Runs after the aims because applyTear() overrides some of them. The gap plays no part
        // while stretching, so infinity stands in for it.
        if (machine.move(pointerDepth, std::numeric_limits<double>::infinity(), clock) == TearOffEvent::TornOff) {
            applyTear();
            return TearOffEvent::TornOff;
        }
        return std::nullopt;
    }
    case Mode::Free: {
        // After a tear the offset still dates from the grab, so the drop catches up with the
        // pointer: grabbed at 10 the offset is -3, and once torn at 74 the target becomes 77.
        const double depthTarget = pointerDepth - grabDepth;
        if (reduceMotion) {
            depthS.jump(depthTarget);
            yS.jump(centreY);
        } else {
            depthS.aim(depthTarget, 0.16, 0.8);
            yS.aim(centreY, 0.16, 0.8);
        }
        // Measured from the spring's present depth, not its target, so the bridge and the merge
        // follow the drop as drawn. A gap of 6 gives a tab depth of 9.8, a length of 58 and a neck
        // of 8.
        const double gap = depthS.value - 20;
        const double tabDepth = gap < 20 ? 0.7 * std::max(20 - gap, 0.0) : 0;
        const double tabLength = 2 * std::max(20 - gap, 0.0) + 30;
        const double neck = gap < 12 ? (12 - gap) / 12 * 16 : 0;
        if (reduceMotion) {
            tabDepthS.jump(tabDepth);
            tabLengthS.jump(tabLength);
            neckS.jump(neck);
        } else {
            const bool justTorn = tornAt && clock - *tornAt < 0.3;
            tabDepthS.aim(tabDepth, justTorn ? 0.22 : 0.18, justTorn ? 0.6 : 0.75);
            tabLengthS.aim(tabLength, 0.18, 0.75);
            neckS.aim(neck, 0.18, 0.75);
        }
        if (machine.move(pointerDepth, gap, clock) == TearOffEvent::Merged) {
            applyAttach();
            return TearOffEvent::Merged;
        }
        return std::nullopt;
    }
    }
    return std::nullopt;
}

void TearOffSession::applyTear()
{
    tornAt = clock;
    neckS.jump(0);
    if (reduceMotion) {
        tabDepthS.jump(0);
        tabLengthS.jump(30);
        radiusS.jump(20);
    } else {
        tabDepthS.aim(0, 0.22, 0.6);
        tabLengthS.aim(30, 0.22, 0.6);
        radiusS.aim(20, 0.25, 0.55);
        wobbleS = {0.22, 0, 0, 0.42, 0.3};
    }
    blend.aim(1, reduceMotion ? 0.001 : 0.2);
    opacity.aim(0, 0.15);
}

void TearOffSession::applyAttach()
{
    grabDepth = pointerDepth - 13;
    mergedAt = clock;
    tornAt.reset();
    if (reduceMotion) {
        radiusS.jump(13);
        tabDepthS.jump(27);
        tabLengthS.jump(60);
        neckS.jump(26);
    } else {
        radiusS.aim(13, 0.28, 0.55);
        tabDepthS.aim(27, 0.28, 0.55);
        tabLengthS.aim(60, 0.28, 0.55);
        neckS.aim(26, 0.28, 0.55);
        wobbleS = {-0.16, 0, 0, 0.42, 0.3};
    }
    blend.aim(0, reduceMotion ? 0.001 : 0.12);
    opacity.aim(1, 0.15);
}

std::optional<TearOffEvent> TearOffSession::advance(double dt)
{
    // The clock moves first so that events carry this tick's time, and aiming precedes stepping so
    // that new targets take effect at once.
    clock += dt;
    const std::optional<TearOffEvent> event = retarget();
    for (SpringValue *spring : {&depthS, &yS, &radiusS, &tabDepthS, &tabLengthS, &neckS, &wobbleS})
        spring->step(dt);
    blend.step(dt);
    opacity.step(dt);
    return event;
}

TearOffSession::Release TearOffSession::release()
{
    const double centreY = wantedCentreY();
    bool reattached = false;
    // Uses the depth the pointer asks for, not the lagging spring: with an offset of 14, letting
    // go at 35 gives a gap of 1 and merges, unless the tear was under 0.25 s ago.
    if (machine.mode == Mode::Free
        && machine.move(pointerDepth, pointerDepth - grabDepth - 20, clock) == TearOffEvent::Merged) {
        applyAttach();
        reattached = true;
    }
    // Tested again because a merge has just switched the mode to Stretching, which leads to the
    // edge branch below.
    if (machine.mode == Mode::Free) {
        // Idle stops retarget() from aiming the springs at the pointer again.
        machine.mode = Mode::Idle;
        machine.tornAt.reset();
        const struct {
            SpringValue &spring;
            double target, response, damping;
        } aims[] = {{depthS, 36, 0.3, 0.85},
                    {radiusS, 20, 0.25, 0.55},
                    {tabDepthS, 0, 0.18, 0.75},
                    {neckS, 0, 0.18, 0.75},
                    {yS, centreY, 0.3, 0.85}};
        for (const auto &aim : aims) {
            if (reduceMotion)
                aim.spring.jump(aim.target);
            else
                aim.spring.aim(aim.target, aim.response, aim.damping);
        }
        return {TearOffRelease::DockAsButton, centreY, pointerDepth - grabDepth, reattached};
    }
    machine.mode = Mode::Idle;
    machine.tornAt.reset();
    const struct {
        SpringValue &spring;
        double target;
    } aims[] = {{depthS, 13}, {radiusS, 13}, {tabDepthS, 27}, {tabLengthS, 60}, {neckS, 26}, {yS, centreY}};
    for (const auto &aim : aims) {
        if (reduceMotion)
            aim.spring.jump(aim.target);
        else
            aim.spring.aim(aim.target, 0.32, 0.5);
    }
    return {TearOffRelease::SpringBackToEdge, centreY, 13, reattached};
}

bool TearOffSession::isSettled() const
{
    for (const SpringValue *spring : {&depthS, &yS, &radiusS, &tabDepthS, &tabLengthS, &neckS, &wobbleS})
        if (!spring->isSettled())
            return false;
    return blend.value == blend.target && opacity.value == opacity.target;
}

TearOffSession::Drop TearOffSession::drop() const
{
    // Positional, and every member is a double, so the order has to be matched to Drop's by hand.
    return {depthS.value,     yS.value,    radiusS.value, tabDepthS.value, tabLengthS.value,
            neckS.value,      wobbleS.value, blend.value, opacity.value};
}

} // namespace ferrick::hub
