#pragma once

#include "FerrickCalendar/CalendarController.h"

#include <functional>
#include <memory>
#include <optional>

namespace ferrick::calendar {
class CalendarSwitchPreference;
}

namespace ferrick::app {

/// Turns today's events into the meeting indicator the person sees: the pill
/// of the collapsed hub and, while the hub runs as the bubble, the status
/// item's description. Keeps a one-shot timer armed for the moment the texts
/// can next change (at most 60 s). Main thread.
class MeetingGlanceWiring final
{
public:
    struct Inputs {
        calendar::CalendarController &calendar;
        calendar::CalendarSwitchPreference &preference;
        std::function<bool()> focusModuleOff;
        std::function<bool()> isBubble;
        std::function<double()> now;
        std::function<void(std::optional<QString>)> applyPill;
        std::function<void(std::optional<QString>)> applyMenuBar;
        std::function<void()> requestCalendarAccess;
        /// Arms the refresh timer (replacing any); absent stops it.
        std::function<void(std::optional<double>)> armTimer;
        /// Calendar changes (null: none observed).
        calendar::CalendarChangeSource *changes = nullptr;
    };

    explicit MeetingGlanceWiring(Inputs inputs);
    ~MeetingGlanceWiring();
    MeetingGlanceWiring(const MeetingGlanceWiring &) = delete;
    MeetingGlanceWiring &operator=(const MeetingGlanceWiring &) = delete;

    void refresh();

private:
    Inputs m_in;
    std::optional<QString> m_lastPill;
    std::optional<QString> m_lastMenuBar;
    std::unique_ptr<calendar::CalendarChangeTriggers> m_triggers;
    std::shared_ptr<void> m_alive = std::make_shared<int>(0);
};

} // namespace ferrick::app
