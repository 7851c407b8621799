/*
 * Owns the focus timer's objects for the running application and connects them to the compact hub,
 * notifications, sound and a test channel. start() builds the controller first, then what listens
 * to it; stop() takes the listeners down and leaves the controller. The section factory, the
 * activity report and the strip's inputs read that controller on request and give nothing until it
 * exists. Callbacks handed out check that the assembly is still alive before they use it.
 */
#include "FerrickApp/focus/FocusTimerAssembly.h"

#include "FerrickApp/shell/AppServices.h"
#include "FerrickApp/focus/FocusTimerSection.h"
#include "FerrickApp/focus/PomodoroTestChannel.h"
#include "FerrickCore/AccessibilityDisplayReading.h"
#include "FerrickCalendar/LivePomodoroPhaseNotificationCenter.h"
#include "FerrickCalendar/PomodoroController.h"
#include "FerrickCalendar/PomodoroDurationPreference.h"
#include "FerrickCalendar/PomodoroGlanceWiring.h"
#include "FerrickCalendar/PomodoroPhaseNotifier.h"
#include "FerrickCalendar/PomodoroTestControl.h"
#include "FerrickCore/GlanceState.h"
#include "FerrickHub/BubbleStripFeed.h"
#include "FerrickHub/HubTabPanel.h"
#include "FerrickHub/MountableHubSurface.h"
#include "FerrickUpdate/UpdateActivity.h"
#include "Platform/SoundPlayer.h"
#include "Platform/TestControlChannel.h"

#include <QScrollArea>

namespace ferrick::app {

namespace {
constexpr double bannerSeconds = 3.0;

/// The timer as the strip's feed reads it.
hub::BubbleStripFeed::Pomodoro stripPomodoro(const calendar::PomodoroState &state)
{
    using calendar::PomodoroState;
    // A state matching none of the branches keeps the phase the struct starts with. Phase and
    // segment are set independently: a paused short rest becomes Paused with ShortRest.
    hub::BubbleStripFeed::Pomodoro pomodoro;
    if (state.isRunning())
        pomodoro.phase = hub::BubbleStripFeed::PomodoroPhase::Running;
    else if (state.isPaused())
        pomodoro.phase = hub::BubbleStripFeed::PomodoroPhase::Paused;
    else if (std::holds_alternative<PomodoroState::Completed>(state.phase()))
        pomodoro.phase = hub::BubbleStripFeed::PomodoroPhase::Completed;
    else if (std::holds_alternative<PomodoroState::Stopped>(state.phase()))
        pomodoro.phase = hub::BubbleStripFeed::PomodoroPhase::Stopped;
    switch (state.segment()) {
    case PomodoroState::Segment::work:
        pomodoro.segment = hub::BubbleStripFeed::PomodoroSegment::Work;
        break;
    case PomodoroState::Segment::shortRest:
        pomodoro.segment = hub::BubbleStripFeed::PomodoroSegment::ShortRest;
        break;
    case PomodoroState::Segment::longRest:
        pomodoro.segment = hub::BubbleStripFeed::PomodoroSegment::LongRest;
        break;
    }
    pomodoro.workDuration = state.workDuration();
    if (state.cycle())
        pomodoro.cycle = hub::BubbleStripFeed::PomodoroCycle{state.cycle()->shortRestSeconds,
                                                             state.cycle()->longRestSeconds};
    return pomodoro;
}
} // namespace

FocusTimerAssembly::FocusTimerAssembly(FeatureContext context)
    : FeatureAssembly(context)
{
}

FocusTimerAssembly::~FocusTimerAssembly()
{
    // Covers an assembly destroyed without its teardown step. After that step the call finds the
    // listeners already gone, so running it twice does no harm.
    stop();
}

std::vector<FeatureStep> FocusTimerAssembly::launchSteps()
{
    return {{QStringLiteral("focus timer"), weakly<FocusTimerAssembly>([](FocusTimerAssembly &self) { self.start(); })}};
}

std::vector<FeatureStep> FocusTimerAssembly::teardownSteps()
{
    return {{QStringLiteral("focus timer"), weakly<FocusTimerAssembly>([](FocusTimerAssembly &self) { self.stop(); })}};
}

void FocusTimerAssembly::start()
{
    // stop() keeps the controller, so a second start() returns here, even after a teardown, and
    // builds nothing.
    if (m_controller)
        return;
    platform::MainQueue &queue = services().hub.mainQueue;
    platform::DefaultsStore &defaults = services().hub.defaults;
    // Made before the controller, which is given a reference to it.
    m_preference = std::make_unique<calendar::PomodoroDurationPreference>(defaults);
    m_controller = calendar::PomodoroController::appDefault(*m_preference, queue, services().now);
    m_glance = std::make_unique<calendar::PomodoroGlanceWiring>(
        m_controller, bannerSeconds, queue,
        weakly<FocusTimerAssembly>([](FocusTimerAssembly &self, const std::optional<QString> &line) {
            self.shell().glanceState().pomodoroLine = line;
        }),
        weakly<FocusTimerAssembly>([](FocusTimerAssembly &self) { self.shell().applyGlance(); }));

    platform::UserNotificationCenter *center = services().userNotifications;
    // Without a notification centre the timer and its hub line still work, but there is no
    // notifier, phase sound or test channel. m_notifier then stays null and is passed on as such
    // to the timer section.
    if (!center)
        return;
    std::shared_ptr<PomodoroTestSuppression> suppression;
    // Also requires `notifications`, which is what allows the test channel's start below to
    // dereference it whenever `suppression` is set.
    if (services().testChannelsAllowed && services().notifications
        && platform::TestControlChannel::isArmed(defaults, calendar::PomodoroTestControl::defaultsKey))
        suppression = std::make_shared<PomodoroTestSuppression>();
    calendar::PomodoroPhaseNotificationAssembly::Decorate decorate;
    // The wrapper has to be ready before the notifier is built, because the notifier receives its
    // centre through it. The wrapped centre and the test channel share one suppression object, so
    // what the channel sets there reaches the centre. In an ordinary run `decorate` stays empty.
    if (suppression) {
        decorate = [suppression](std::unique_ptr<calendar::PomodoroPhaseNotificationCenter> base)
            -> std::unique_ptr<calendar::PomodoroPhaseNotificationCenter> {
            return std::make_unique<PomodoroTestNotificationCenter>(std::move(base), suppression);
        };
    }
    std::unique_ptr<platform::SoundPlayer> player = services().makeSoundPlayer ? services().makeSoundPlayer() : nullptr;
    m_notifier = calendar::PomodoroPhaseNotificationAssembly::live(
        m_controller, defaults, *center, nullptr,
        std::make_unique<calendar::LivePomodoroPhaseSound>(std::move(player)), std::move(decorate));
    if (suppression) {
        m_testChannel = std::make_unique<PomodoroTestChannel>(m_controller, m_notifier, suppression, *center, queue);
        // The token is checked before `this` is used, as the channel may ask once the assembly is
        // gone. No surface gives no text.
        m_testChannel->glance = [alive = std::weak_ptr<void>(aliveToken()), this]() -> std::optional<QString> {
            const auto surface = alive.lock() ? shell().sharedPrimarySurface() : nullptr;
            return surface ? surface->compactGlanceText() : std::nullopt;
        };
        // A channel that could not start is dropped at once; the timer and its notifier carry on
        // without it.
        if (!m_testChannel->start(services().testChannelsAllowed, defaults, *services().notifications))
            m_testChannel.reset();
    }
}

void FocusTimerAssembly::stop()
{
    m_glance.reset();
    // Cleared before the notifier goes: the controller lives on, and a segment that ends from now
    // on must not call a handler that belongs to the parts being removed.
    if (m_controller)
        m_controller->onSegmentEnded = nullptr;
    m_notifier.reset();
    if (m_testChannel)
        m_testChannel->stop();
    m_testChannel.reset();
}

std::function<QWidget *(QWidget *parent)> FocusTimerAssembly::timerSectionFactory()
{
    return [alive = std::weak_ptr<void>(aliveToken()), this](QWidget *parent) -> QWidget * {
        // Checked on each call and not when the factory is made, so a factory handed out before
        // the launch step works once start() has run.
        if (!alive.lock() || !m_controller)
            return nullptr;
        auto *section = new FocusTimerSection(m_controller, m_notifier, parent);
        // The setting is read each time the section asks, so a change applies without rebuilding
        // it. The lambda keeps the reader's address, so the reader must outlive the section.
        section->setReducesMotion(
            [reader = &services().accessibilityReader] { return reader->reduceMotionEnabled(); });
        return section;
    };
}

void FocusTimerAssembly::addActivity(update::UpdateActivity &activity) const
{
    // Before the launch step the fields keep whatever the caller put in them. A paused timer is
    // reported in a field of its own, apart from a running one.
    if (!m_controller)
        return;
    activity.modules.focusTimerRunning = m_controller->isRunning();
    activity.focusTimerPaused = m_controller->state().isPaused();
}

void FocusTimerAssembly::addStripInputs(hub::BubbleStripFeed::Inputs &inputs) const
{
    if (!m_controller)
        return;
    inputs.pomodoro = stripPomodoro(m_controller->state());
    // Remaining time comes from the controller at the moment of the call; stripPomodoro() carries
    // only phase, segment and durations.
    inputs.pomodoroRemaining = m_controller->remaining();
}

} // namespace ferrick::app
