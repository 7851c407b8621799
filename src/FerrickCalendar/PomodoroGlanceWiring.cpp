/*
 * Translates the controller's callbacks into the glance line. When a segment ends, onChange
 * arrives first and onCompleted second, so completed() has the last word and puts up the banner.
 * While m_currentBanner is set, changed() repeats it on each tick instead of the time, until
 * holdEnded() or skipped() clears it.
 */
#include "FerrickCalendar/PomodoroGlanceWiring.h"

#include "FerrickCalendar/PomodoroController.h"
#include "FerrickCalendar/PomodoroFormatter.h"

namespace ferrick::calendar {

namespace {
/// A handler that runs while both the wiring and the controller exist.
template<typename F>
std::function<void()> whileAlive(const std::shared_ptr<bool> &wiring, const std::weak_ptr<PomodoroController> &controller,
                                 F f)
{
    // The controller stores these handlers, so a strong pointer to it in here would keep it alive
    // for ever. Both owners are checked on each call because `f` holds a bare `this`.
    return [alive = std::weak_ptr<bool>(wiring), controller, f] {
        if (alive.lock() && controller.lock())
            f();
    };
}
} // namespace

PomodoroGlanceWiring::PomodoroGlanceWiring(const std::shared_ptr<PomodoroController> &controller,
                                           double bannerSeconds, platform::MainQueue &queue, SetLine setLine,
                                           std::function<void()> apply)
    : m_controller(controller)
    , m_bannerSeconds(bannerSeconds)
    , m_queue(queue)
    , m_setLine(std::move(setLine))
    , m_apply(std::move(apply))
{
    controller->onChange = whileAlive(m_alive, m_controller, [this] { changed(); });
    controller->onSkipped = whileAlive(m_alive, m_controller, [this] { skipped(); });
    controller->onCompleted = whileAlive(m_alive, m_controller, [this] { completed(); });
}

PomodoroGlanceWiring::~PomodoroGlanceWiring() = default;

std::optional<QString> PomodoroGlanceWiring::timerLine() const
{
    const auto controller = m_controller.lock();
    if (!controller)
        return std::nullopt;
    return PomodoroFormatter::pill(controller->remaining(), controller->state().segment());
}

void PomodoroGlanceWiring::changed()
{
    const auto controller = m_controller.lock();
    const PomodoroState &state = controller->state();
    // Idle, paused and stopped clear the line. Completed leaves it alone, since completed()
    // follows and writes the banner.
    if (state.isRunning())
        m_setLine(PomodoroFormatter::runningLine(controller->remaining(), state.segment(), m_currentBanner));
    else if (!std::holds_alternative<PomodoroState::Completed>(state.phase()))
        m_setLine(std::nullopt);
    m_apply();
}

// The onChange before this may have repeated the old banner, so the line is written again with the
// new segment's time. Dropping the hold keeps its end from cutting a later banner short.
void PomodoroGlanceWiring::skipped()
{
    m_currentBanner.reset();
    m_hold.reset();
    m_setLine(timerLine());
    m_apply();
}

void PomodoroGlanceWiring::completed()
{
    // The controller has already moved on, so the banner names what runs now and not what ended.
    m_currentBanner = PomodoroFormatter::banner(m_controller.lock()->state());
    m_setLine(m_currentBanner);
    m_apply();
    // A new banner restarts the hold; a cancelled hold never clears a newer banner.
    std::weak_ptr<bool> alive = m_alive;
    m_hold = platform::schedule(m_queue, m_bannerSeconds, [this, alive] {
        if (alive.lock())
            holdEnded();
    });
}

void PomodoroGlanceWiring::holdEnded()
{
    m_hold = {};
    m_currentBanner.reset();
    const auto controller = m_controller.lock();
    // The timer may have been paused or reset while the banner was held; then there is no time to
    // go back to.
    if (controller && controller->isRunning())
        m_setLine(timerLine());
    else
        m_setLine(std::nullopt);
    m_apply();
}

} // namespace ferrick::calendar
