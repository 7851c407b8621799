/*
 * Evaluates the notch's level, cell opacities and panel opacity as closed formulas of time, so
 * nothing is stepped from frame to frame. setPhase is where the curves are replaced: it samples
 * each value at `now` and starts a new spring or fade from there. The getters then read those
 * curves without changing them. Callers must pass times from one clock to all of them.
 */
#include "FerrickHub/SideNotchMotion.h"

#include <QEasingCurve>
#include <QPointF>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ferrick::hub {

using Phase = SideNotchModel::Phase;

namespace {

constexpr double cellFadeSeconds = 0.2;
constexpr double cellDelaySeconds = 0.16;
constexpr double cellStaggerSeconds = 0.03;
constexpr double panelFadeSeconds = 0.18;
constexpr double panelDelaySeconds = 0.18;
/// Closer than this to its target, the level counts as arrived.
constexpr double levelTolerance = 0.0005;

double easeOut(double progress)
{
    // The standard ease-out timing curve, a cubic Bézier through (0.58, 1).
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
        return c;
    }();
    return curve.valueForProgress(std::clamp(progress, 0.0, 1.0));
}

/// The displacement of a damped spring `t` seconds after it started at
/// displacement `x0` with speed `v0`.
double springDisplacement(double x0, double v0, double response, double damping, double t)
{
    // The response is the period of the undamped oscillation: 0.4 s gives about 15.7 radians per
    // second.
    const double omega = 2 * std::numbers::pi / response;
    // Damping of 1 needs its own formula, since `omegaD` below would be 0 and is a divisor.
    if (damping >= 1) {
        // Critically damped (the stiffer over-damped case is not used).
        return std::exp(-omega * t) * (x0 + (v0 + omega * x0) * t);
    }
    const double decay = damping * omega;
    const double omegaD = omega * std::sqrt(1 - damping * damping);
    return std::exp(-decay * t) * (x0 * std::cos(omegaD * t) + (v0 + decay * x0) / omegaD * std::sin(omegaD * t));
}

} // namespace

double SideNotchMotion::Fade::value(double now) const
{
    // A zero duration ends here, before the division below; the constructor uses such fades for
    // values at rest.
    if (duration <= 0 || now >= start + duration)
        return to;
    // During the delay before `start` the fade holds its old value.
    if (now <= start)
        return from;
    return from + (to - from) * easeOut((now - start) / duration);
}

SideNotchMotion::SideNotchMotion(Phase phase)
    : m_phase(phase)
    , m_levelTarget(levelOf(phase))
    , m_cells(maxCells)
{
    const double shown = phase == Phase::Strip ? 1 : 0;
    for (Fade &cell : m_cells)
        cell = Fade{shown, shown, 0, 0};
    const double panel = phase == Phase::Panel ? 1 : 0;
    m_panel = Fade{panel, panel, 0, 0};
}

double SideNotchMotion::levelOf(Phase phase)
{
    switch (phase) {
    case Phase::Strip:
        return 1;
    case Phase::Panel:
        return 2;
    // A drag shares level 0 with the tab.
    case Phase::Rest:
    case Phase::Drag:
        break;
    }
    return 0;
}

double SideNotchMotion::level(double now) const
{
    if (now >= m_levelSettlesAt)
        return m_levelTarget;
    return m_levelTarget + springDisplacement(m_levelOffset, m_levelSpeed, m_response, m_damping, now - m_levelStart);
}

double SideNotchMotion::levelVelocity(double now) const
{
    if (now >= m_levelSettlesAt)
        return 0;
    // The speed is a forward difference over 0.1 ms of the same displacement formula, so it fits
    // both damping cases.
    constexpr double h = 1e-4;
    const double t = std::max(0.0, now - m_levelStart);
    return (springDisplacement(m_levelOffset, m_levelSpeed, m_response, m_damping, t + h)
            - springDisplacement(m_levelOffset, m_levelSpeed, m_response, m_damping, t))
        / h;
}

double SideNotchMotion::cellOpacity(int index, double now) const
{
    if (index < 0)
        return 0;
    // Indexes past the fifth cell share the last cell's fade.
    return m_cells[std::size_t(std::min(index, maxCells - 1))].value(now);
}

double SideNotchMotion::panelOpacity(double now) const { return m_panel.value(now); }

void SideNotchMotion::setPhase(Phase phase, double now, bool reduceMotion)
{
    if (phase == m_phase)
        return;
    const Phase previous = m_phase;
    m_phase = phase;

    // The level: from where it is drawn now, with the speed it has.
    const double current = level(now);
    // Level and speed are sampled before the target, start and spring constants change, because
    // both functions read them.
    const double speed = levelVelocity(now);
    m_levelTarget = levelOf(phase);
    m_levelStart = now;
    // A drag draws something else entirely: the level jumps around it.
    if (reduceMotion || phase == Phase::Drag || previous == Phase::Drag) {
        // With the settling time set to `now`, level() returns the target at once. The fades below
        // run in either case.
        m_levelOffset = m_levelSpeed = 0;
        m_levelSettlesAt = now;
    } else {
        // From a resting tab to the strip, the offset is 0 - 1 = -1.
        m_levelOffset = current - m_levelTarget;
        m_levelSpeed = speed;
        const bool toTab = phase == Phase::Rest;
        m_response = toTab ? 0.3 : 0.4;
        m_damping = toTab ? 1.0 : 0.7;
        // Arrived once the displacement stays inside the tolerance.
        double last = 0;
        // Scans three seconds in steps of 1/240 s and keeps the step after the last one outside
        // the tolerance. Stopping at the first step inside would be wrong: a bouncy spring crosses
        // its target and leaves again. A level already there gives 0.
        for (double t = 0; t <= 3; t += 1.0 / 240) {
            if (std::abs(springDisplacement(m_levelOffset, m_levelSpeed, m_response, m_damping, t)) > levelTolerance)
                last = t + 1.0 / 240;
        }
        m_levelSettlesAt = now + last;
    }

    // The cells' own fades: in one after another, out at once.
    const bool cellsShown = phase == Phase::Strip;
    for (int i = 0; i < maxCells; ++i) {
        Fade &cell = m_cells[std::size_t(i)];
        // A cell caught halfway through a fade continues from its present opacity. When shown, the
        // fifth cell starts at 0.16 + 0.03 * 4 = 0.28 s and ends at 0.48 s.
        const double from = cell.value(now);
        cell = cellsShown ? Fade{from, 1, now + cellDelaySeconds + cellStaggerSeconds * i, cellFadeSeconds}
                          : Fade{from, 0, now, cellFadeSeconds};
    }
    const double panelFrom = m_panel.value(now);
    m_panel = phase == Phase::Panel ? Fade{panelFrom, 1, now + panelDelaySeconds, panelFadeSeconds}
                                    : Fade{panelFrom, 0, now, panelFadeSeconds};

    // The last cell has the latest start, so its end stands for those of the other cells.
    m_settlesAt = std::max({m_levelSettlesAt, m_panel.start + m_panel.duration,
                            m_cells.back().start + m_cells.back().duration});
}

} // namespace ferrick::hub
