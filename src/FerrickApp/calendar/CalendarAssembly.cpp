/*
 * Assembles the calendar feature: store, change source, controller, the meeting texts, call mode,
 * an optional test channel, the Focus tab page and the settings rows. Launch steps arm a repeating
 * refresh and then build the objects. From there the timer, permission changes, the meeting timer
 * and the opening panel all go through reload(), which reads the grant on a worker, stores it in
 * m_granted, loads the events and then refreshes what the callers asked for. stop() sets
 * m_stopped, which the later entry points check, and the destructor then frees the objects, users
 * before what they use.
 */
#include "FerrickApp/calendar/CalendarAssembly.h"

#include "FerrickApp/shell/AppServices.h"
#include "FerrickApp/permissions/PermissionFeature.h"
#include "FerrickApp/calendar/CalendarTestChannel.h"
#include "FerrickApp/calendar/CallModeAssembly.h"
#include "FerrickHub/MountableHubSurface.h"
#include "FerrickApp/calendar/FocusTab.h"
#include "FerrickApp/calendar/MeetingGlanceWiring.h"
#include "FerrickCalendar/CalendarController.h"
#include "FerrickCalendar/CalendarPreferences.h"
#include "FerrickCalendar/EdsCalendarStore.h"
#include "FerrickCalendar/LiveCalendarChangeSource.h"
#include "FerrickCore/GlanceState.h"
#include "FerrickDesign/DSSettingsGroup.h"
#include "FerrickDesign/DSSettingsRow.h"
#include "FerrickHub/HubTabPanel.h"
#include "FerrickHub/ModuleAvailabilityStore.h"
#include "FerrickPermissions/PermissionCoordinator.h"
#include "FerrickSettings/SettingsView.h"
#include "FerrickUpdate/UpdateActivity.h"
#include "Platform/LatestReads.h"
#include "Platform/SleepWakeMonitor.h"
#include "Platform/UrlOpener.h"

#include <QUrl>
#include <QVBoxLayout>

namespace ferrick::app {

namespace {

// In seconds, the unit armMeetingTimer() also passes to platform::schedule, so the events are
// reloaded about once a minute.
constexpr double refreshInterval = 60;

/// Opens event and meeting links through the desktop's opener.
class ShellURLOpener final : public calendar::CalendarURLOpening
{
public:
    explicit ShellURLOpener(platform::UrlOpener *opener)
        : m_opener(opener)
    {
    }
    void open(const QString &url) override
    {
        // Without an opener the link is dropped. Strict mode makes a malformed address an invalid
        // QUrl, where Qt's default tolerant mode would try to correct it.
        if (m_opener)
            m_opener->open(QUrl(url, QUrl::StrictMode));
    }

private:
    // Borrowed from the application's services, not owned; may be null.
    platform::UrlOpener *m_opener;
};

} // namespace

CalendarAssembly::CalendarAssembly(FeatureContext context)
    : FeatureAssembly(context)
    , m_meetingIndicator(std::make_unique<calendar::CalendarSwitchPreference>(
          services().hub.defaults, calendar::CalendarSwitchPreference::meetingIndicatorKey))
    , m_callMode(std::make_unique<calendar::CalendarSwitchPreference>(services().hub.defaults,
                                                                       calendar::CalendarSwitchPreference::callModeKey))
{
}

CalendarAssembly::~CalendarAssembly()
{
    // Runs first so that timers and observers are gone, and m_stopped is set, before the objects
    // they use are freed. It may have run already as a teardown step; a second run does no harm to
    // the pointers it resets.
    stop();
    // The test channel was given a reference to the controller, so it goes before it.
    m_testChannel.reset();
    // The wiring and call mode refer to the controller; the controller to the store.
    m_callModeAssembly.reset();
    m_meetingGlance.reset();
    m_controller.reset();
    // The meeting wiring and call mode were given this pointer, so it outlives both. It holds a
    // plain pointer to the store, so it goes before m_store.
    m_changes.reset();
    m_store.reset();
    // The reads were built on a reference to the worker, so they go before it.
    m_grantReads.reset();
    m_grantWorker.reset();
}

std::vector<FeatureStep> CalendarAssembly::launchSteps()
{
    // The refresh is armed before the calendar exists; ticks that come before the controller is
    // built only arm the next one.
    return {{QStringLiteral("calendar refresh"), weakly<CalendarAssembly>([](CalendarAssembly &self) { self.armRefresh(); })},
            {QStringLiteral("calendar"), weakly<CalendarAssembly>([](CalendarAssembly &self) { self.startCalendar(); })}};
}

std::vector<FeatureStep> CalendarAssembly::teardownSteps()
{
    return {{QStringLiteral("calendar"), weakly<CalendarAssembly>([](CalendarAssembly &self) { self.stop(); })}};
}

void CalendarAssembly::setTimerSectionFactory(std::function<QWidget *(QWidget *parent)> factory)
{
    m_timerSection = std::move(factory);
}

bool CalendarAssembly::calendarGranted() const
{
    // Asks the permission feature at each call, unlike m_granted, which holds the last answer that
    // reload() received. No permission feature counts as not granted.
    PermissionFeature *permissions = shell().permissions();
    return permissions && permissions->readNow(permissions::PermissionKind::Calendar) == permissions::PermissionState::Granted;
}

void CalendarAssembly::requestCalendarAccess()
{
    if (PermissionFeature *permissions = shell().permissions())
        permissions->coordinator().requestIfNeeded(permissions::PermissionKind::Calendar);
}

void CalendarAssembly::armRefresh()
{
    if (m_stopped)
        return;
    m_refresh = platform::schedule(services().hub.mainQueue, refreshInterval, weakly<CalendarAssembly>([](CalendarAssembly &self) {
                                       // Re-arming stands outside this check. Inside it, one tick
                                       // before the controller exists would end the refresh for
                                       // good.
                                       if (self.m_controller)
                                           self.reload(int(AfterLoad::Nothing));
                                       self.armRefresh();
                                   }));
}

// Reads the calendar grant on the worker, then loads the events and runs the follow-ups named by
// the flags in `after`. Does nothing before startCalendar() has built the controller or after
// stop().
void CalendarAssembly::reload(int after)
{
    if (m_stopped || !m_controller)
        return;
    // Flags gather across calls that overlap. If reload(Glance) is followed by reload(CallMode)
    // before an answer arrives, the first answer handled does both refreshes, and a further one
    // finds 0 and only loads. Passing the flags with each read instead would lose those of a read
    // whose answer is not delivered.
    m_pendingAfter |= after;
    PermissionFeature *permissions = shell().permissions();
    std::function<permissions::PermissionState()> readGrant =
        permissions ? permissions->stateReader(permissions::PermissionKind::Calendar) : nullptr;
    // With no permission feature readGrant is empty, and the read answers false.
    m_grantReads->read<bool>(
        [readGrant = std::move(readGrant)] { return readGrant && readGrant() == permissions::PermissionState::Granted; },
        [this](bool granted) {
            // Checked again because stop() may have run while the read was under way.
            if (m_stopped || !m_controller)
                return;
            // Has to be set before the load: the store's grant callback, given in startCalendar(),
            // returns this value.
            m_granted = granted;
            // Taken and cleared before the refreshes, so a reload() they cause collects its own
            // flags.
            const int after = std::exchange(m_pendingAfter, 0);
            m_controller->loadIfAuthorized();
            // The wiring and call mode need no null check: startCalendar() builds both in the same
            // run as the controller, before its first reload(), and teardown sets m_stopped before
            // freeing them.
            if (after & int(AfterLoad::Glance))
                m_meetingGlance->refresh();
            if (after & int(AfterLoad::CallMode))
                m_callModeAssembly->controller().refresh();
        });
}

// Builds the feature from the store outwards, since each object takes references or pointers to
// earlier ones. If the store factory is absent or returns null, the controller stays null, and
// reload(), grantLanded() and panelWillOpen() then do nothing.
void CalendarAssembly::startCalendar()
{
    // An existing controller means the step has run; building again would replace objects that
    // others refer to.
    if (m_controller || !services().makeCalendarStore)
        return;
    platform::MainQueue &queue = services().hub.mainQueue;
    const std::weak_ptr<void> alive = aliveToken();
    const QString readsName = QStringLiteral("calendar.read");
    // The factory may be absent or return null; in both cases an own ReadWorker under the same
    // name takes over.
    m_grantWorker = services().makeFileReads ? services().makeFileReads(readsName) : nullptr;
    if (!m_grantWorker)
        m_grantWorker = std::make_unique<platform::ReadWorker>(readsName);
    m_grantReads = std::make_unique<platform::LatestReads>(*m_grantWorker, queue);
    // Answers from the cached m_granted, so the store doesn't cause a permission read of its own.
    // Once the assembly is gone the answer is false.
    m_store = services().makeCalendarStore([alive, this] { return alive.lock() && m_granted; });
    if (!m_store)
        return;
    m_store->start();
    if (services().makeSleepWakeMonitor)
        m_wake = services().makeSleepWakeMonitor();
    calendar::LiveCalendarChangeSource::Inputs sources{queue, services().now, nullptr, nullptr, {}};
    sources.store = m_store.get();
    sources.wake = m_wake.get();
    // Holds the store weakly, so the change source doesn't keep it alive and a late call after its
    // end is ignored.
    sources.windowMoved = [store = std::weak_ptr(m_store)] {
        if (const auto s = store.lock())
            s->reread();
    };
    m_changes = std::make_unique<calendar::LiveCalendarChangeSource>(std::move(sources));
    platform::DefaultsStore &defaults = services().hub.defaults;
    // The one store fills two of the controller's roles, and the controller shares its ownership.
    m_controller = std::make_unique<calendar::CalendarController>(
        m_store, m_store, std::make_shared<ShellURLOpener>(services().urlOpener),
        std::make_shared<calendar::CalendarWritePreference>(defaults),
        std::make_shared<calendar::CalendarVisibilityPreference>(defaults));

    // Gives false once the assembly is gone, the same answer as for an enabled Focus module.
    auto focusOff = [alive, this] { return alive.lock() && !shell().moduleAvailability().isEnabled(hub::HubModule::Focus); };
    m_meetingGlance = std::make_unique<MeetingGlanceWiring>(MeetingGlanceWiring::Inputs{
        *m_controller, *m_meetingIndicator, focusOff,
        [alive, this] { return alive.lock() && shell().activeSurfaceKind() == core::HubSurfaceID::FloatingIsland; },
        services().now,
        weakly<CalendarAssembly>([](CalendarAssembly &self, std::optional<QString> pill) {
            // The line goes into the shared glance state first, because applyGlance() takes no
            // text itself. Nullopt clears the line.
            self.shell().glanceState().meetingLine = std::move(pill);
            self.shell().applyGlance();
        }),
        weakly<CalendarAssembly>([](CalendarAssembly &self, std::optional<QString> text) {
            // Kept as a member because the test channel's menuBar source reads it too. The status
            // item is then presented again with the current dictation state.
            self.m_menuBarDescription = std::move(text);
            self.shell().applyStatusItemPresentation(self.shell().activity().modules.dictationRecording);
        }),
        weakly<CalendarAssembly>([](CalendarAssembly &self) { self.requestCalendarAccess(); }),
        weakly<CalendarAssembly>([](CalendarAssembly &self, std::optional<double> s) { self.armMeetingTimer(s); }),
        m_changes.get()});
    // Call mode gets its facts as callbacks, so the media controller, module switches and
    // recording state are looked up when needed. With the assembly gone they answer null or false.
    m_callModeAssembly = std::make_unique<CallModeAssembly>(CallModeAssembly::Inputs{
        *m_controller, *m_callMode, queue, services().now,
        [alive, this]() -> media::MediaController * { return alive.lock() ? shell().mediaController() : nullptr; },
        [alive, this] { return alive.lock() && shell().moduleAvailability().isEnabled(hub::HubModule::Media); },
        [alive, this] { return alive.lock() && shell().moduleAvailability().isEnabled(hub::HubModule::Focus); },
        [alive, this] { return alive.lock() && shell().activity().modules.dictationRecording; },
        [alive, this] {
            if (alive.lock())
                requestCalendarAccess();
        },
        m_changes.get()});
    // Comes after the wiring and call mode are built, because the answer refreshes both.
    reload(int(AfterLoad::Glance) | int(AfterLoad::CallMode));

    // The calendar grant landing reloads; earlier handlers keep running.
    if (PermissionFeature *permissions = shell().permissions()) {
        permissions::PermissionCoordinator &coordinator = permissions->coordinator();
        // An answer given in Ondrel's own settings reaches the store at once.
        m_permissionsChanged = coordinator.changed.connect(weakly<CalendarAssembly>([](CalendarAssembly &self) {
            self.reload(int(AfterLoad::Nothing));
        }));
        // onGrantLanded holds a single handler, so the present one is copied into the new one
        // before the assignment replaces it. It still runs first for every kind of permission,
        // even when this assembly is gone; only the calendar part depends on `alive`.
        coordinator.onGrantLanded = [previous = coordinator.onGrantLanded, alive, this](permissions::PermissionKind kind) {
            if (previous)
                previous(kind);
            if (kind == permissions::PermissionKind::Calendar && alive.lock())
                grantLanded();
        };
    }
    if (services().notifications) {
        CalendarTestChannel::Sources sources{*m_controller, nullptr, queue, services().now, {}, {}, {}, {}, {}};
        // The channel writes through a connection of its own.
        if (platform::TestControlChannel::isArmed(services().hub.defaults, CalendarTestChannel::armingKey)
            && services().testChannelsAllowed) {
            // This store asks calendarGranted() at each check instead of using m_granted, so it
            // doesn't wait for a reload() to learn of a new grant.
            auto store = services().makeCalendarStore([alive, this] { return alive.lock() && calendarGranted(); });
            if (store)
                store->start();
            // Stays null when the channel isn't armed, isn't allowed, or the factory gave no
            // store.
            sources.store = std::move(store);
        }
        // Looks up the page at each call, since the Focus tab page may be made, or made again,
        // long after this setup.
        sources.tab = [this] { return m_tab.data(); };
        sources.openTab = [alive, this] {
            if (alive.lock())
                shell().showTab(hub::HubTab::Focus);
        };
        // Gives nullopt both when there is no primary surface and when the surface has no compact
        // text.
        sources.glance = [alive, this]() -> std::optional<QString> {
            const auto surface = alive.lock() ? shell().sharedPrimarySurface() : nullptr;
            return surface ? surface->compactGlanceText() : std::nullopt;
        };
        sources.menuBar = [this] { return m_menuBarDescription; };
        m_testChannel = CalendarTestChannel::make(std::move(sources), services().testChannelsAllowed,
                                                  services().hub.defaults, *services().notifications);
    }
    // A module switched on or off re-decides the meeting texts and call mode.
    m_modules = shell().moduleAvailability().observe(weakly<CalendarAssembly>([](CalendarAssembly &self) {
        if (self.m_stopped)
            return;
        if (self.m_meetingGlance)
            self.m_meetingGlance->refresh();
        if (self.m_callModeAssembly)
            self.m_callModeAssembly->controller().refresh();
    }));
}

void CalendarAssembly::grantLanded()
{
    if (m_stopped || !m_controller)
        return;
    // Goes further than the handler for permission changes, which only loads: the meeting texts
    // and call mode are decided anew as well.
    reload(int(AfterLoad::Glance) | int(AfterLoad::CallMode));
}

// Replaces the pending meeting timer, so at most one is armed. Nullopt only cancels: arming 90 and
// then passing nullopt leaves no timer.
void CalendarAssembly::armMeetingTimer(std::optional<double> seconds)
{
    m_meetingTimer.reset();
    if (!seconds || m_stopped)
        return;
    m_meetingTimer = platform::schedule(services().hub.mainQueue, *seconds, weakly<CalendarAssembly>([](CalendarAssembly &self) {
                                            // Moves the fired task out of the member, which is
                                            // then free for the next timer, and keeps it until
                                            // this callback returns.
                                            platform::ScheduledTask fired = std::move(self.m_meetingTimer);
                                            if (!self.m_meetingGlance || self.m_stopped)
                                                return;
                                            self.reload(int(AfterLoad::Glance));
                                        }));
}

void CalendarAssembly::stop()
{
    // Set before anything is cancelled, so a callback that still arrives finds it and returns.
    // Nothing in this code clears it, so a stopped assembly isn't started again.
    m_stopped = true;
    m_refresh.reset();
    m_meetingTimer.reset();
    m_modules.reset();
    m_permissionsChanged.reset();
    // Call mode and the test channel are stopped but not freed here; that is left to the
    // destructor.
    if (m_callModeAssembly)
        m_callModeAssembly->stop();
    if (m_testChannel)
        m_testChannel->stop();
}

void CalendarAssembly::panelWillOpen()
{
    if (m_stopped || !m_controller)
        return;
    // Call mode is left out: opening the panel renews the events and meeting texts only.
    reload(int(AfterLoad::Glance));
}

bool CalendarAssembly::dictationMayResume()
{
    // Without call mode nothing here holds dictation back, so the answer is true.
    return !m_callModeAssembly || m_callModeAssembly->controller().dictationMayResume();
}

void CalendarAssembly::addTabPages(hub::HubTabPanelInputs &inputs)
{
    // Registers a factory, not a page: controller, clock and timer section are read when the page
    // is made, so a timer section factory set after this call still takes effect.
    inputs.tabPages[hub::HubTab::Focus] = [alive = std::weak_ptr<void>(aliveToken()), this]() -> QWidget * {
        if (!alive.lock())
            return nullptr;
        FocusTab::Inputs tab;
        // Null when the calendar has not been started or no store could be made.
        tab.calendar = m_controller.get();
        tab.formatter = calendar::CalendarEventFormatter();
        tab.now = services().now;
        tab.connectCalendar = [alive, this] {
            if (alive.lock())
                requestCalendarAccess();
        };
        tab.timerSection = m_timerSection;
        auto *page = new FocusTab(std::move(tab));
        // Remembers the latest page for the test channel; the page itself belongs to the caller.
        m_tab = page;
        return page;
    };
}

void CalendarAssembly::addSettings(settings::SettingsView &view)
{
    view.calendarRows = [alive = std::weak_ptr<void>(aliveToken()), this]() -> QWidget * {
        if (!alive.lock())
            return nullptr;
        // The place of the status menu is read as the rows are built, so the caption fits the
        // desktop at that moment.
        return settingsRows(*m_meetingIndicator, *m_callMode, alive, shell().statusMenuPlace());
    };
}

QString CalendarAssembly::meetingIndicatorCaption(StatusMenuPlace place)
{
    // The dot sits beside the status icon, which shows only in a tray.
    if (place == StatusMenuPlace::Tray)
        return QStringLiteral("A meeting with a join link shows its title in the collapsed notch from 15 minutes before "
                              "it starts until it ends, and as a dot in the menu bar in bubble mode. Anyone watching a "
                              "shared screen can read the title.");
    return QStringLiteral("A meeting with a join link shows its title in the collapsed notch from 15 minutes before it "
                          "starts until it ends. Anyone watching a shared screen can read the title.");
}

// Builds one switch row for each preference and returns the group without a parent, so the caller
// takes ownership. The preferences are used by address and belong to the assembly, which is why
// `alive` comes along: the rows may outlast it.
QWidget *CalendarAssembly::settingsRows(calendar::CalendarSwitchPreference &meetingIndicator,
                                        calendar::CalendarSwitchPreference &callMode, std::weak_ptr<void> alive,
                                        StatusMenuPlace place)
{
    auto *group = new design::DSSettingsGroup;
    group->setObjectName(QStringLiteral("calendarRows"));
    struct Row {
        QString title;
        QString caption;
        calendar::CalendarSwitchPreference *preference;
        QString name;
    };
    const Row rows[] = {
        {QStringLiteral("Meeting indicator"), meetingIndicatorCaption(place), &meetingIndicator,
         QStringLiteral("meetingIndicatorSwitch")},
        {QStringLiteral("Call mode"),
         QStringLiteral("When a calendar event with a meeting link starts, music or video that is playing is paused. "
                        "It plays again when the event ends, only if Ondrel paused it and it is still paused. All-day "
                        "events and events without a link are ignored."),
         &callMode, QStringLiteral("callModeSwitch")},
    };
    for (const Row &row : rows) {
        // The stored state goes in through the constructor, before the signal is connected, so
        // showing a row doesn't write its value back.
        auto *toggle = new design::DSSettingsToggleRow(row.title, row.caption, row.preference->isEnabled(), false);
        toggle->setObjectName(row.name);
        // The preference pointer is copied into the handler because `row` refers to a local array
        // that ends with this function. With the toggle as context object, the connection ends
        // when the toggle is deleted.
        QObject::connect(toggle, &design::DSSettingsToggleRow::toggled, toggle,
                         [alive, preference = row.preference](bool on) {
                             if (alive.lock())
                                 preference->setEnabled(on);
                         });
        group->addRow(toggle);
    }
    return group;
}

} // namespace ferrick::app
