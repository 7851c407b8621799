#pragma once

#include "FerrickCalendar/PomodoroPhaseToken.h"

#include <QString>

#include <optional>
#include <variant>

namespace ferrick::calendar {

/// The whole state of the focus timer as one value: the phase, the work
/// length, the current segment, the works done in this set and the optional
/// cycle that says what follows a work. Every transition takes the current
/// time as an argument; the value owns no clock and no timer.
class PomodoroState
{
public:
    /// The current segment runs and ends at `endsAt` (seconds since 1970).
    struct Running {
        double endsAt = 0;
        friend bool operator==(const Running &, const Running &) = default;
    };
    /// The current segment is halted with `remaining` seconds left.
    struct Paused {
        double remaining = 0;
        friend bool operator==(const Paused &, const Paused &) = default;
    };
    /// Nothing runs; the next start begins a work segment.
    struct Idle {
        friend bool operator==(const Idle &, const Idle &) = default;
    };
    /// The single work segment of a state without a cycle has ended.
    struct Completed {
        friend bool operator==(const Completed &, const Completed &) = default;
    };
    /// A segment end was noticed too late; the timer stopped.
    struct Stopped {
        friend bool operator==(const Stopped &, const Stopped &) = default;
    };
    using Phase = std::variant<Running, Paused, Idle, Completed, Stopped>;

    enum class Segment { work, shortRest, longRest };

    /// What follows a work: rests, the works per set, and whether the timer
    /// goes idle when a rest ends.
    struct Cycle {
        double shortRestSeconds = 300;
        double longRestSeconds = 900;
        qint64 worksPerSet = 4;
        bool stopAfterRest = false;
        static Cycle standard() { return {}; }
        friend bool operator==(const Cycle &, const Cycle &) = default;
    };

    /// A segment end noticed at most this late still advances; later, the timer stops.
    static constexpr double overrunGrace = 60;

    PomodoroState(double duration, std::optional<Cycle> cycle);

    const Phase &phase() const { return m_phase; }
    double workDuration() const { return m_workDuration; }
    Segment segment() const { return m_segment; }
    qint64 worksDoneInSet() const { return m_worksDoneInSet; }
    const std::optional<Cycle> &cycle() const { return m_cycle; }

    bool isRunning() const { return std::holds_alternative<Running>(m_phase); }
    bool isPaused() const { return std::holds_alternative<Paused>(m_phase); }
    /// The length of the current segment.
    double duration() const;
    /// The seconds left at `now`; never negative.
    double remaining(double now) const;

    /// A full work segment from `now`, from any phase.
    void start(double now);
    /// Only from running: halts with the time left.
    void pause(double now);
    /// Only from paused: runs again for the time that was left.
    void resume(double now);
    /// Idle on a work segment with no works done; length and cycle stay.
    void reset();
    /// Ends a running or paused rest of a cycle: a work segment runs from `now`.
    /// False, and nothing changes, in every other case.
    bool skip(double now);
    /// Sets the cycle's stop-after-rest flag; nothing without a cycle.
    void setStopAfterRest(bool value);
    /// Advances a running segment whose end has come; true when a segment
    /// boundary was crossed. Noticed more than overrunGrace late: stopped, false.
    bool tick(double now);

    static bool isRest(Segment segment) { return segment != Segment::work; }
    /// "work", "shortRest", "longRest".
    static QString segmentName(Segment segment);

    friend bool operator==(const PomodoroState &, const PomodoroState &) = default;

private:
    Phase m_phase = Idle{};
    double m_workDuration = 0;
    Segment m_segment = Segment::work;
    qint64 m_worksDoneInSet = 0;
    std::optional<Cycle> m_cycle;
};

/// One finished segment, as the controller reports it.
struct PomodoroSegmentEnd {
    PomodoroState::Segment ended = PomodoroState::Segment::work;
    /// The segment that runs now; none when the timer no longer runs.
    std::optional<PomodoroState::Segment> nowRunning;
    PomodoroPhaseToken token;
    /// A rest that runs now: its length in whole minutes (truncated).
    std::optional<qint64> breakMinutes;
    friend bool operator==(const PomodoroSegmentEnd &, const PomodoroSegmentEnd &) = default;
};

} // namespace ferrick::calendar
