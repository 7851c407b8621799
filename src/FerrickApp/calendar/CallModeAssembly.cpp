#include "FerrickApp/calendar/CallModeAssembly.h"

#include "FerrickCalendar/CalendarPreferences.h"
#include "FerrickMedia/CallModeMedia.h"

namespace ferrick::app {

CallModeAssembly::CallModeAssembly(Inputs in)
    : m_mainQueue(in.mainQueue)
{
    calendar::CalendarController &calendarController = in.calendar;
    auto media = std::make_shared<media::MediaControllerCallModeAdapter>(in.mediaController, in.mediaModuleOn);
    auto weakSelf = [alive = std::weak_ptr<void>(m_alive), this](auto f) {
        return [alive, this, f] {
            if (alive.lock())
                f();
        };
    };
    m_controller = std::make_unique<calendar::CallModeController>(calendar::CallModeController::Inputs{
        in.preference, media, [&calendarController] { return calendarController.events(); }, in.focusModuleOn,
        in.isDictating, [&calendarController] { calendarController.loadIfAuthorized(); },
        [&calendarController, request = in.requestCalendarAccess] {
            calendarController.loadIfAuthorized();
            if (!calendarController.hasAccess() && request)
                request();
        },
        in.now,
        [alive = std::weak_ptr<void>(m_alive), this](std::optional<double> seconds) {
            if (alive.lock())
                arm(seconds);
        }});
    if (in.changes)
        m_triggers = std::make_unique<calendar::CalendarChangeTriggers>(
            *in.changes, weakSelf([this] { m_controller->timerFired(); }));
}

CallModeAssembly::~CallModeAssembly() = default;

void CallModeAssembly::arm(std::optional<double> seconds)
{
    m_timer.reset();
    if (m_stopped || !seconds)
        return;
    m_timer = platform::schedule(m_mainQueue, *seconds, [alive = std::weak_ptr<void>(m_alive), this] {
        if (!alive.lock() || m_stopped)
            return;
        platform::ScheduledTask fired = std::move(m_timer);
        m_controller->timerFired();
    });
}

void CallModeAssembly::stop()
{
    m_stopped = true;
    m_timer.reset();
    m_triggers.reset();
}

} // namespace ferrick::app
