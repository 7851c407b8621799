/*
 * Works out from today's events, the preference switch and the two mode checks which meeting texts
 * show, passes them to the apply callbacks and asks for the next wake-up. A changed preference, a
 * calendar change (when a source is given) and outside calls all end in refresh(), which computes
 * everything anew. m_lastPill and m_lastMenuBar hold what was last handed out, so a text that no
 * longer applies is withdrawn once.
 */
#include "FerrickApp/calendar/MeetingGlanceWiring.h"

#include "FerrickCalendar/CalendarPreferences.h"
#include "FerrickCalendar/MeetingIndicator.h"

namespace ferrick::app {

MeetingGlanceWiring::MeetingGlanceWiring(Inputs inputs)
    : m_in(std::move(inputs))
{
    // m_alive already exists when the constructor body runs, so both callbacks can hold a weak
    // reference to it and return early once it is gone.
    m_in.preference.onChange = [alive = std::weak_ptr<void>(m_alive), this] {
        if (!alive.lock())
            return;
        if (m_in.preference.isEnabled()) {
            m_in.calendar.loadIfAuthorized();
            if (!m_in.calendar.hasAccess() && m_in.requestCalendarAccess)
                m_in.requestCalendarAccess();
        }
        refresh();
    };
    if (m_in.changes)
        m_triggers = std::make_unique<calendar::CalendarChangeTriggers>(
            *m_in.changes, [alive = std::weak_ptr<void>(m_alive), this] {
                if (!alive.lock())
                    return;
                m_in.calendar.loadIfAuthorized();
                refresh();
            });
}

MeetingGlanceWiring::~MeetingGlanceWiring()
{
    m_in.preference.onChange = nullptr;
}

void MeetingGlanceWiring::refresh()
{
    const QList<calendar::CalendarEvent> events = m_in.calendar.events();
    const bool enabled = m_in.preference.isEnabled();
    const double now = m_in.now();
    const bool focusOff = m_in.focusModuleOff && m_in.focusModuleOff();
    const bool bubble = m_in.isBubble && m_in.isBubble();
    const auto indicator = calendar::MeetingIndicator::current(events, now);

    std::optional<QString> pill;
    std::optional<QString> description;
    if (enabled && !focusOff && indicator) {
        pill = calendar::MeetingGlanceFormatter::pill(*indicator);
        if (bubble)
            description = calendar::MeetingGlanceFormatter::menuBarDescription(*indicator);
    }
    if (pill) {
        // Every pass re-decides the glance, so the pill goes out each time.
        m_lastPill = pill;
        m_in.applyPill(pill);
    } else if (m_lastPill) {
        m_lastPill.reset();
        m_in.applyPill(std::nullopt);
    }
    if (description != m_lastMenuBar) {
        m_lastMenuBar = description;
        m_in.applyMenuBar(description);
    }
    // While switched off no text depends on the time, so the timer stops; switching on reaches
    // refresh() through onChange and arms it again.
    if (!enabled) {
        m_in.armTimer(std::nullopt);
        return;
    }
    double delay = 60;
    // A change 25 s ahead arms 25 s; one 300 s ahead, or none at all, arms 60 s.
    if (const auto next = calendar::MeetingIndicator::nextChange(events, now))
        delay = std::min(*next - now, 60.0);
    m_in.armTimer(delay);
}

} // namespace ferrick::app
