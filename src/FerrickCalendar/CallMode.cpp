/*
 * Decides when a meeting counts as a call, and pauses and resumes media around it. refresh() reads
 * the inputs afresh, moves the flags that carry state from one run to the next, then re-arms or
 * stops the one-shot timer. Preference changes and timerFired() both lead into it. A resume that
 * dictation holds back stays owed, and later refreshes retry it.
 */
#include "FerrickCalendar/CallMode.h"

#include "FerrickCalendar/CalendarPreferences.h"
#include "FerrickCalendar/MeetingIndicator.h"
#include "FerrickMedia/CallModeMedia.h"

namespace ferrick::calendar {

// When meetings overlap, the latest start wins, and equal starts go to the smaller ordering key.
// With meetings at 9:00-11:00 and 10:00-10:30, asking at 10:15 gives the second.
std::optional<CalendarEvent> CallMode::activeMeeting(const QList<CalendarEvent> &events, double now)
{
    const CalendarEvent *choice = nullptr;
    for (const CalendarEvent &event : events) {
        if (!(event.start <= now && event.end > now) || !MeetingLinkDetector::isMeeting(event))
            continue;
        if (!choice || event.start > choice->start
            || (event.start == choice->start
                && MeetingLinkDetector::orderingKey(event) < MeetingLinkDetector::orderingKey(*choice)))
            choice = &event;
    }
    return choice ? std::optional(*choice) : std::nullopt;
}

std::optional<double> CallMode::nextBoundary(const QList<CalendarEvent> &events, double now)
{
    std::optional<double> earliest;
    for (const CalendarEvent &event : events) {
        if (!MeetingLinkDetector::isMeeting(event))
            continue;
        // Only moments strictly after now count, so the delay refresh() derives from the result is
        // above zero.
        for (double moment : {event.start, event.end})
            if (moment > now && (!earliest || moment < *earliest))
                earliest = moment;
    }
    return earliest;
}

CallModeController::CallModeController(Inputs inputs)
    : m_in(std::move(inputs))
{
    // The weak pointer is tested before any member is touched, so a callback that outlives the
    // controller does nothing.
    m_in.preference.onChange = [alive = std::weak_ptr<void>(m_alive), this] {
        if (!alive.lock())
            return;
        if (m_in.preference.isEnabled()) {
            if (m_in.reload)
                m_in.reload();
            if (m_in.ensureCalendarAccess)
                m_in.ensureCalendarAccess();
        }
        refresh();
    };
}

CallModeController::~CallModeController()
{
    m_in.preference.onChange = nullptr;
}

void CallModeController::timerFired()
{
    if (m_in.reload)
        m_in.reload();
    refresh();
}

void CallModeController::refresh()
{
    const bool enabled = m_in.preference.isEnabled() && (!m_in.isAvailable || m_in.isAvailable());
    const double now = m_in.now();
    const QList<CalendarEvent> events = m_in.events();
    const bool callNow = enabled && CallMode::activeMeeting(events, now).has_value();
    media::CallModeMedia &media = *m_in.media;

    if (callNow) {
        bool decide = false;
        // Playback is judged once per call: after that decision, media started again during the
        // call is left playing.
        if (m_inCall) {
            decide = m_awaitingPlayback;
        } else {
            m_inCall = true;
            if (m_pendingResume) {
                // The last call's pause is still owed a resume: it now belongs to this call.
                m_pendingResume = false;
                m_pausedByCallMode = true;
                m_awaitingPlayback = false;
            } else {
                m_awaitingPlayback = true;
                decide = true;
            }
        }
        if (decide && media.playbackKnown()) {
            m_awaitingPlayback = false;
            m_pausedByCallMode = media.isPlaying();
            if (m_pausedByCallMode)
                media.pause();
        }
    } else {
        if (m_inCall) {
            m_inCall = false;
            m_awaitingPlayback = false;
            if (m_pausedByCallMode) {
                const bool playing = media.isPlaying();
                // Set before the attempt, because resumeAttempt() can return early during
                // dictation and must leave the debt standing. Media that already plays is owed
                // nothing.
                m_pendingResume = !playing;
                m_pausedByCallMode = false;
                if (!playing)
                    resumeAttempt();
            } else {
                m_pendingResume = false;
            }
        } else if (m_pendingResume) {
            resumeAttempt();
        }
        // An owed resume keeps the timer running even after call mode is switched off.
        if (!enabled && !m_pendingResume) {
            m_in.armTimer(std::nullopt);
            return;
        }
    }

    const double interval = (m_awaitingPlayback || m_pendingResume) ? awaitingInterval : fallbackInterval;
    // A boundary 20 seconds away gives 20 and one an hour away gives 60; while a decision or
    // resume is outstanding, both give 5.
    double delay = interval;
    if (enabled)
        if (const auto boundary = CallMode::nextBoundary(events, now))
            delay = std::min(*boundary - now, interval);
    m_in.armTimer(delay);
}

void CallModeController::resumeAttempt()
{
    if (m_in.media->isPlaying()) {
        m_pendingResume = false;
        return;
    }
    if (m_in.isDictating && m_in.isDictating())
        return; // The dictation holds the media paused; try again later.
    m_pendingResume = false;
    m_in.media->play();
}

bool CallModeController::dictationMayResume()
{
    if (!m_inCall)
        return true;
    // Claims the dictation's pause, so the end of the call resumes the media; clearing the wait
    // stops refresh() from judging playback again and overwriting the claim.
    m_pausedByCallMode = true;
    m_awaitingPlayback = false;
    return false;
}

} // namespace ferrick::calendar
