#pragma once

#include "FerrickCalendar/CalendarEvent.h"

#include <memory>

namespace ferrick::media {
class CallModeMedia;
}

namespace ferrick::calendar {

class CalendarSwitchPreference;

/// Call mode's decisions: a call is a meeting (not all-day, with a meeting
/// link) from its start up to, not including, its end.
namespace CallMode {
std::optional<CalendarEvent> activeMeeting(const QList<CalendarEvent> &events, double now);
/// The next start or end of a meeting after `now`.
std::optional<double> nextBoundary(const QList<CalendarEvent> &events, double now);
} // namespace CallMode

/// Pauses what plays when a meeting begins and resumes it when the meeting
/// ends, in step with dictation (which pauses media while it records). It
/// keeps its one-shot re-check timer armed through `armTimer`. Main thread.
class CallModeController final
{
public:
    static constexpr double awaitingInterval = 5;
    static constexpr double fallbackInterval = 60;

    struct Inputs {
        CalendarSwitchPreference &preference;
        std::shared_ptr<media::CallModeMedia> media;
        std::function<QList<CalendarEvent>()> events;
        /// The focus module is switched on.
        std::function<bool()> isAvailable;
        std::function<bool()> isDictating;
        std::function<void()> reload;
        /// Reloads and asks for calendar access when there is none (the switch was turned on).
        std::function<void()> ensureCalendarAccess;
        std::function<double()> now;
        /// Arms the re-check timer for that many seconds; absent stops it.
        std::function<void(std::optional<double>)> armTimer;
    };

    explicit CallModeController(Inputs inputs);
    ~CallModeController();
    CallModeController(const CallModeController &) = delete;
    CallModeController &operator=(const CallModeController &) = delete;

    void refresh();
    void timerFired();
    /// A dictation that paused the media ended and the media does not play.
    /// Outside a call: true (the dictation resumes it). In a call: false, and
    /// call mode takes the pause over and resumes after the call.
    bool dictationMayResume();

    bool inCall() const { return m_inCall; }
    bool pausedByCallMode() const { return m_pausedByCallMode; }

private:
    void resumeAttempt();

    Inputs m_in;
    bool m_inCall = false;
    bool m_pausedByCallMode = false;
    bool m_awaitingPlayback = false;
    bool m_pendingResume = false;
    std::shared_ptr<void> m_alive = std::make_shared<int>(0);
};

} // namespace ferrick::calendar
