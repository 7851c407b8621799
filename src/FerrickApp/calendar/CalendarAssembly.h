#pragma once

#include "FerrickApp/shell/FeatureAssembly.h"
#include "FerrickCoreTypes/Signal.h"
#include "Platform/MainQueue.h"

#include <QPointer>

#include <memory>

namespace ferrick::platform {
class LatestReads;
class ReadRunning;
class SleepWakeMonitor;
} // namespace ferrick::platform
namespace ferrick::calendar {
class CalendarController;
class CalendarSwitchPreference;
class EdsCalendarStore;
class LiveCalendarChangeSource;
} // namespace ferrick::calendar

namespace ferrick::app {

class CalendarTestChannel;
class CallModeAssembly;
class FocusTab;
class MeetingGlanceWiring;

/// The calendar and meetings in the running application: the store over the
/// desktop's calendar service, the controller, the meeting glance and call
/// mode (launch step "calendar"), the 60-second reload (step "calendar
/// refresh"), the reload when the calendar grant lands and when the panel
/// opens, the Focus tab with its quick add, and the General page's "Meeting
/// indicator" and "Call mode" rows. The Focus tab's timer section comes from
/// outside through `setTimerSectionFactory`. The calendar grant (the consent
/// file and the calendar service's bus files) is read on a read worker of the
/// feature before each of these reloads, never on the main thread; the store
/// answers from the grant as last read.
class CalendarAssembly final : public FeatureAssembly
{
public:
    explicit CalendarAssembly(FeatureContext context);
    ~CalendarAssembly() override;

    std::vector<FeatureStep> launchSteps() override;
    std::vector<FeatureStep> teardownSteps() override;
    void addTabPages(hub::HubTabPanelInputs &inputs) override;
    void addSettings(settings::SettingsView &view) override;
    void panelWillOpen() override;
    std::optional<QString> statusItemMeeting() const override { return m_menuBarDescription; }

    /// Builds the Focus tab's timer section (absent: the tab has none).
    void setTimerSectionFactory(std::function<QWidget *(QWidget *parent)> factory);
    /// The status item's meeting description, while the hub runs as the bubble.
    const std::optional<QString> &meetingMenuBarDescription() const { return m_menuBarDescription; }
    /// Asked when a dictation that paused media ends and the media does not play.
    bool dictationMayResume();
    calendar::CalendarController *controller() const { return m_controller.get(); }
    /// The General page's "Meeting indicator" and "Call mode" rows; a flip
    /// writes its preference while `alive` holds. The indicator's caption
    /// names the status icon's dot only where a tray shows the icon (`place`).
    static QWidget *settingsRows(calendar::CalendarSwitchPreference &meetingIndicator,
                                 calendar::CalendarSwitchPreference &callMode, std::weak_ptr<void> alive,
                                 StatusMenuPlace place = StatusMenuPlace::Tray);
    /// The "Meeting indicator" row's caption where the status menu is at `place`.
    static QString meetingIndicatorCaption(StatusMenuPlace place);

private:
    void startCalendar();
    void stop();
    void armRefresh();
    void grantLanded();
    /// What a reload does once the grant is read again.
    enum class AfterLoad { Nothing = 0, Glance = 1, CallMode = 2 };
    /// Reads the grant on the read worker, then loads the calendar and
    /// refreshes what `after` names (and what earlier reloads still wanted).
    void reload(int after);
    bool calendarGranted() const;
    void requestCalendarAccess();
    void armMeetingTimer(std::optional<double> seconds);

    std::unique_ptr<calendar::CalendarSwitchPreference> m_meetingIndicator;
    std::unique_ptr<calendar::CalendarSwitchPreference> m_callMode;
    std::shared_ptr<calendar::EdsCalendarStore> m_store;
    std::unique_ptr<calendar::LiveCalendarChangeSource> m_changes;
    std::unique_ptr<calendar::CalendarController> m_controller;
    std::unique_ptr<MeetingGlanceWiring> m_meetingGlance;
    std::unique_ptr<CallModeAssembly> m_callModeAssembly;
    std::unique_ptr<platform::SleepWakeMonitor> m_wake;
    std::unique_ptr<CalendarTestChannel> m_testChannel;
    QPointer<FocusTab> m_tab;
    std::function<QWidget *(QWidget *)> m_timerSection;
    std::optional<QString> m_menuBarDescription;
    platform::ScheduledTask m_refresh;
    platform::ScheduledTask m_meetingTimer;
    core::Subscription m_modules;
    core::Subscription m_permissionsChanged;
    std::unique_ptr<platform::ReadRunning> m_grantWorker;
    std::unique_ptr<platform::LatestReads> m_grantReads;
    /// The grant as last read on the worker; what the store answers.
    bool m_granted = false;
    /// Refreshes asked by reloads whose grant has not come back yet.
    int m_pendingAfter = 0;
    bool m_stopped = false;
};

} // namespace ferrick::app
