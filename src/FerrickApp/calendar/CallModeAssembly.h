#pragma once

#include "FerrickCalendar/CallMode.h"
#include "FerrickCalendar/CalendarController.h"
#include "Platform/MainQueue.h"

#include <memory>

namespace ferrick::media {
class MediaController;
}

namespace ferrick::app {

/// Call mode in the running application: the controller over the media
/// controller's call-mode adapter, its one-shot re-check timer on the main
/// queue and its calendar change triggers.
class CallModeAssembly final
{
public:
    struct Inputs {
        calendar::CalendarController &calendar;
        calendar::CalendarSwitchPreference &preference;
        platform::MainQueue &mainQueue;
        std::function<double()> now;
        std::function<media::MediaController *()> mediaController;
        std::function<bool()> mediaModuleOn;
        std::function<bool()> focusModuleOn;
        std::function<bool()> isDictating;
        std::function<void()> requestCalendarAccess;
        calendar::CalendarChangeSource *changes = nullptr;
    };

    explicit CallModeAssembly(Inputs inputs);
    ~CallModeAssembly();

    calendar::CallModeController &controller() { return *m_controller; }
    /// Stops the timer for good and drops the triggers (teardown; media is not resumed).
    void stop();

private:
    void arm(std::optional<double> seconds);

    platform::MainQueue &m_mainQueue;
    std::unique_ptr<calendar::CallModeController> m_controller;
    std::unique_ptr<calendar::CalendarChangeTriggers> m_triggers;
    platform::ScheduledTask m_timer;
    bool m_stopped = false;
    std::shared_ptr<void> m_alive = std::make_shared<int>(0);
};

} // namespace ferrick::app
