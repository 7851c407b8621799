/*
 * Runs one focus timer from the person's actions and from one-second ticks. An operation computes
 * the next PomodoroState on a copy and publishes it, then a new phase token where a new phase
 * begins, then the remaining time with onChange. This order matters because handlers read the
 * state and token back from the controller. tick() is the path on which a segment ends by itself,
 * and it reports that end only after everything has been published.
 */
#include "FerrickCalendar/PomodoroController.h"

#include "FerrickCalendar/PomodoroDurationPreference.h"

#include <cmath>

namespace ferrick::calendar {

namespace {
constexpr double tickSeconds = 1;

// The stored choice wins over the cycle's own stopAfterRest; without a cycle or a preference the
// argument comes back unchanged.
std::optional<PomodoroState::Cycle> withPreference(std::optional<PomodoroState::Cycle> cycle,
                                                   const PomodoroDurationPreference *preference)
{
    if (cycle && preference)
        cycle->stopAfterRest = preference->stopAfterRest();
    return cycle;
}
} // namespace

// The preference supplies the starting length and is also kept as a plain pointer for later
// writes, so it must outlive the controller, as must the queue.
std::shared_ptr<PomodoroController> PomodoroController::appDefault(PomodoroDurationPreference &preference,
                                                                   platform::MainQueue &queue, Now now)
{
    return std::make_shared<PomodoroController>(preference.durationSeconds(), queue, std::move(now), &preference,
                                                PomodoroState::Cycle::standard());
}

PomodoroController::PomodoroController(double duration, platform::MainQueue &queue, Now now,
                                       PomodoroDurationPreference *preference,
                                       std::optional<PomodoroState::Cycle> cycle)
    : m_queue(queue)
    , m_now(std::move(now))
    , m_preference(preference)
    , m_state(PomodoroState(duration, withPreference(cycle, preference)))
    , m_phaseToken(PomodoroPhaseToken(QUuid::createUuid(), 0))
    , m_remaining(duration)
{
}

PomodoroController::~PomodoroController()
{
    stopTimer();
}

bool PomodoroController::canChangeDuration() const
{
    return !state().isRunning() && !state().isPaused();
}

// The change runs on a copy, so m_state takes one finished value instead of passing through
// half-made ones.
void PomodoroController::mutateState(const std::function<void(PomodoroState &)> &change)
{
    PomodoroState next = m_state.value();
    change(next);
    m_state.set(std::move(next));
}

// A new token makes those of earlier phases stale for skipFromNotification(). Pausing and resuming
// leave it alone, so a token handed out before a pause still matches afterwards.
void PomodoroController::advanceToken()
{
    m_phaseToken.set(m_phaseToken.value().next());
}

// Call this after the state and token are set: the time left is computed from state(), and
// onChange handlers read both.
void PomodoroController::republish(double now)
{
    m_remaining.set(state().remaining(now));
    if (onChange)
        onChange();
}

void PomodoroController::start()
{
    const double now = m_now();
    mutateState([now](PomodoroState &s) { s.start(now); });
    advanceToken();
    republish(now);
    startTimer();
}

void PomodoroController::pause()
{
    const double now = m_now();
    mutateState([now](PomodoroState &s) { s.pause(now); });
    republish(now);
    stopTimer();
}

void PomodoroController::resume()
{
    const double now = m_now();
    mutateState([now](PomodoroState &s) { s.resume(now); });
    republish(now);
    startTimer();
}

void PomodoroController::reset()
{
    const double now = m_now();
    mutateState([](PomodoroState &s) { s.reset(); });
    advanceToken();
    republish(now);
    stopTimer();
}

bool PomodoroController::skip()
{
    const double now = m_now();
    PomodoroState next = state();
    // The attempt is made on a copy, so a refused skip publishes nothing, calls no callback and
    // leaves the timer as it was.
    if (!next.skip(now))
        return false;
    m_state.set(std::move(next));
    advanceToken();
    republish(now);
    startTimer();
    if (onSkipped)
        onSkipped();
    return true;
}

bool PomodoroController::skipFromNotification(const PomodoroPhaseToken &token)
{
    // A late "Skip break" from an earlier phase carries an old token and must not skip the break
    // that runs now.
    if (!(token == phaseToken()))
        return false;
    return skip();
}

void PomodoroController::perform(PomodoroAction action)
{
    switch (action) {
    case PomodoroAction::start:
        start();
        break;
    case PomodoroAction::pause:
        pause();
        break;
    case PomodoroAction::resume:
        resume();
        break;
    case PomodoroAction::reset:
        reset();
        break;
    case PomodoroAction::skip:
        skip();
        break;
    }
}

bool PomodoroController::setDuration(double seconds)
{
    if (!canChangeDuration())
        return false;
    const double now = m_now();
    // The clamped value goes to both the preference and the state, so they agree: 30 becomes 60
    // and 20000 becomes 10800. The new state keeps the old cycle, including its stop-after-rest
    // choice.
    const double value = PomodoroDurationPreference::clamp(seconds);
    if (m_preference)
        m_preference->setDuration(value);
    m_state.set(PomodoroState(value, state().cycle()));
    advanceToken();
    republish(now);
    return true;
}

// Allowed in any phase, also while running. The phase itself goes on, so the token stays and the
// timer is not touched.
void PomodoroController::setStopAfterRest(bool value)
{
    const double now = m_now();
    mutateState([value](PomodoroState &s) { s.setStopAfterRest(value); });
    if (m_preference)
        m_preference->setStopAfterRest(value);
    republish(now);
}

void PomodoroController::beginTestSession(qint64 workSeconds, qint64 restSeconds)
{
    const double now = m_now();
    stopTimer();
    const auto rest = static_cast<double>(restSeconds);
    // These lengths bypass clamp(), so 5 seconds of work stay 5, where setDuration() would raise
    // them to 60.
    m_state.set(PomodoroState(static_cast<double>(workSeconds), PomodoroState::Cycle{rest, rest, 4, false}));
    advanceToken();
    republish(now);
    start();
}

void PomodoroController::startTimer()
{
    stopTimer();
    scheduleTick();
}

void PomodoroController::stopTimer()
{
    m_timer.reset();
}

void PomodoroController::scheduleTick()
{
    // A repeating one-second timer: each firing schedules the next before it
    // ticks, so a tick that stops or restarts the timer has the last word.
    std::weak_ptr<bool> alive = m_alive;
    m_timer = platform::schedule(m_queue, tickSeconds, [this, alive] {
        // The closure holds a bare `this`; m_alive expires with the controller, so a later firing
        // returns before touching it.
        if (!alive.lock())
            return;
        scheduleTick();
        tick();
    });
}

void PomodoroController::tick()
{
    const double now = m_now();
    // Both values must be read before the state is replaced, since the tick may already move it on
    // to the next segment.
    const bool wasRunning = state().isRunning();
    const PomodoroState::Segment ended = state().segment();
    PomodoroState next = state();
    const bool advanced = next.tick(now);
    m_state.set(next);
    // A running timer can also end up stopped by a tick. That renews the token as well, but
    // without an advance it is not reported as a completed segment.
    const bool stoppedNow = wasRunning && std::holds_alternative<PomodoroState::Stopped>(state().phase());
    if (advanced || stoppedNow)
        advanceToken();
    std::optional<PomodoroSegmentEnd> end;
    if (advanced) {
        std::optional<PomodoroState::Segment> nowRunning;
        std::optional<qint64> breakMinutes;
        if (state().isRunning()) {
            nowRunning = state().segment();
            if (PomodoroState::isRest(state().segment()))
                breakMinutes = static_cast<qint64>(std::trunc(state().duration() / 60));
        }
        // Built after advanceToken(), so it pairs the segment that ended with the token of the
        // phase that follows, the one skipFromNotification() will accept.
        end = PomodoroSegmentEnd{ended, nowRunning, phaseToken(), breakMinutes};
    }
    republish(now);
    // The timer is stopped before the callbacks run, so a callback that starts it again is not
    // undone here.
    if (wasRunning && advanced) {
        if (!state().isRunning())
            stopTimer();
        if (onCompleted)
            onCompleted();
        if (onSegmentEnded)
            onSegmentEnded(*end);
    } else if (wasRunning && stoppedNow) {
        stopTimer();
    }
}

} // namespace ferrick::calendar
