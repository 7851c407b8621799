/*
 * Moves the focus timer from segment to segment by plain arithmetic on times the caller passes in.
 * A running phase stores its end and a paused one the seconds left, so pausing and resuming
 * convert one into the other. Nothing advances by itself: the caller has to keep calling tick, and
 * one call crosses at most one boundary. Only tick adds to the count of finished works; starting
 * and skipping leave it as it is.
 */
#include "FerrickCalendar/PomodoroState.h"

#include <algorithm>
#include <cmath>

namespace ferrick::calendar {

PomodoroState::PomodoroState(double duration, std::optional<Cycle> cycle)
    : m_workDuration(duration)
    , m_cycle(cycle)
{
}

double PomodoroState::duration() const
{
    if (!m_cycle)
        return m_workDuration;
    switch (m_segment) {
    case Segment::work:
        return m_workDuration;
    case Segment::shortRest:
        return m_cycle->shortRestSeconds;
    case Segment::longRest:
        return m_cycle->longRestSeconds;
    }
    return m_workDuration;
}

double PomodoroState::remaining(double now) const
{
    if (const auto *running = std::get_if<Running>(&m_phase)) {
        const double left = running->endsAt - now;
        // NaN fails every ordering test, so it needs its own check to become 0.
        return std::isnan(left) || left < 0 ? 0 : left;
    }
    if (const auto *paused = std::get_if<Paused>(&m_phase))
        return paused->remaining;
    if (std::holds_alternative<Idle>(m_phase))
        return duration();
    return 0;
}

void PomodoroState::start(double now)
{
    m_segment = Segment::work;
    m_phase = Running{now + m_workDuration};
}

void PomodoroState::pause(double now)
{
    if (const auto *running = std::get_if<Running>(&m_phase))
        m_phase = Paused{std::max(0.0, running->endsAt - now)};
}

void PomodoroState::resume(double now)
{
    if (const auto *paused = std::get_if<Paused>(&m_phase))
        m_phase = Running{now + paused->remaining};
}

void PomodoroState::reset()
{
    m_phase = Idle{};
    m_segment = Segment::work;
    m_worksDoneInSet = 0;
}

bool PomodoroState::skip(double now)
{
    if (!m_cycle || !isRest(m_segment) || !(isRunning() || isPaused()))
        return false;
    m_segment = Segment::work;
    m_phase = Running{now + m_workDuration};
    return true;
}

// The flag is read when a rest ends, so a change made during a rest still applies to it.
void PomodoroState::setStopAfterRest(bool value)
{
    if (m_cycle)
        m_cycle->stopAfterRest = value;
}

bool PomodoroState::tick(double now)
{
    const auto *running = std::get_if<Running>(&m_phase);
    if (!running || now < running->endsAt)
        return false;
    // Read before m_phase is assigned, because running points into that variant. With an end at
    // 1000, a tick at 1060 still advances and one at 1061 stops. A NaN time also gets here, as the
    // comparison above is false for it, and stops the timer.
    const double late = now - running->endsAt;
    if (std::isnan(late) || late > overrunGrace) {
        m_phase = Stopped{};
        m_segment = Segment::work;
        return false;
    }
    // The next segment is timed from now: lateness is dropped, never carried over.
    if (!m_cycle) {
        m_phase = Completed{};
    } else if (isRest(m_segment)) {
        m_segment = Segment::work;
        if (m_cycle->stopAfterRest)
            m_phase = Idle{};
        else
            m_phase = Running{now + m_workDuration};
    } else {
        // With four works per set, the first three lead to a short rest; the fourth makes the
        // count 4, so a long rest follows and counting restarts at 0.
        m_worksDoneInSet += 1;
        if (m_worksDoneInSet < m_cycle->worksPerSet) {
            m_segment = Segment::shortRest;
            m_phase = Running{now + m_cycle->shortRestSeconds};
        } else {
            m_segment = Segment::longRest;
            m_worksDoneInSet = 0;
            m_phase = Running{now + m_cycle->longRestSeconds};
        }
    }
    return true;
}

QString PomodoroState::segmentName(Segment segment)
{
    switch (segment) {
    case Segment::work:
        return QStringLiteral("work");
    case Segment::shortRest:
        return QStringLiteral("shortRest");
    case Segment::longRest:
        return QStringLiteral("longRest");
    }
    return QStringLiteral("work");
}

} // namespace ferrick::calendar
