#pragma once

#include "FerrickCalendar/PomodoroAction.h"
#include "FerrickCalendar/PomodoroPhaseToken.h"
#include "FerrickCalendar/PomodoroState.h"
#include "FerrickCore/Observable.h"
#include "Platform/MainQueue.h"

#include <functional>
#include <memory>
#include <optional>

namespace ferrick::calendar {

class PomodoroDurationPreference;

/// The one live focus timer: it owns the timer's state and the current phase
/// token, ticks once a second on the main queue while a segment runs, and
/// reports through four callbacks. Each operation reads the clock once and
/// calls the callbacks it causes before it returns. Main thread only.
class PomodoroController
{
public:
    using Now = std::function<double()>;

    /// The standard cycle with the preference's work length and stop-after-rest choice.
    static std::shared_ptr<PomodoroController> appDefault(PomodoroDurationPreference &preference,
                                                          platform::MainQueue &queue, Now now);

    /// With a preference and a cycle, the cycle's stop-after-rest is the preference's.
    PomodoroController(double duration, platform::MainQueue &queue, Now now, PomodoroDurationPreference *preference,
                       std::optional<PomodoroState::Cycle> cycle);
    ~PomodoroController();
    PomodoroController(const PomodoroController &) = delete;
    PomodoroController &operator=(const PomodoroController &) = delete;

    const PomodoroState &state() const { return m_state.value(); }
    const PomodoroPhaseToken &phaseToken() const { return m_phaseToken.value(); }
    /// The time left at the last republish.
    double remaining() const { return m_remaining.value(); }
    bool isRunning() const { return state().isRunning(); }
    /// Idle, completed or stopped.
    bool canChangeDuration() const;
    /// Whether the one-second timer runs.
    bool isTicking() const { return m_timer.isScheduled(); }

    [[nodiscard]] core::Subscription observeState(std::function<void(const PomodoroState &)> handler)
    {
        return m_state.observe(std::move(handler));
    }
    [[nodiscard]] core::Subscription observePhaseToken(std::function<void(const PomodoroPhaseToken &)> handler)
    {
        return m_phaseToken.observe(std::move(handler));
    }
    [[nodiscard]] core::Subscription observeRemaining(std::function<void(const double &)> handler)
    {
        return m_remaining.observe(std::move(handler));
    }

    void start();
    void pause();
    void resume();
    void reset();
    /// True when a rest was skipped.
    bool skip();
    /// skip() only while `token` is the current phase token.
    bool skipFromNotification(const PomodoroPhaseToken &token);
    void perform(PomodoroAction action);
    /// Refused (false, nothing stored) while running or paused; otherwise the
    /// clamped length is stored and the timer goes idle with it.
    bool setDuration(double seconds);
    void setStopAfterRest(bool value);
    /// A short test cycle: workSeconds of work, restSeconds for every rest,
    /// four works per set, started at once. The preference is not touched.
    void beginTestSession(qint64 workSeconds, qint64 restSeconds);

    /// Called when a tick ends a segment, right after onCompleted.
    std::function<void(const PomodoroSegmentEnd &)> onSegmentEnded;
    /// Called when a tick ends a segment.
    std::function<void()> onCompleted;
    /// Called after a rest was skipped.
    std::function<void()> onSkipped;
    /// Called after every republish.
    std::function<void()> onChange;

private:
    void advanceToken();
    void republish(double now);
    void startTimer();
    void stopTimer();
    void scheduleTick();
    void tick();
    void mutateState(const std::function<void(PomodoroState &)> &change);

    platform::MainQueue &m_queue;
    Now m_now;
    PomodoroDurationPreference *m_preference = nullptr;
    core::Observable<PomodoroState> m_state;
    core::Observable<PomodoroPhaseToken> m_phaseToken;
    core::Observable<double> m_remaining;
    platform::ScheduledTask m_timer;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace ferrick::calendar
