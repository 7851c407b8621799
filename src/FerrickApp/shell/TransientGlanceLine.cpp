#include "FerrickApp/shell/TransientGlanceLine.h"

#include "FerrickApp/shell/FeatureAssembly.h"
#include "Platform/ScheduleAt.h"

namespace ferrick::app {

namespace {

/// Looks a moment after the line's time, so rounding in the policy's age
/// cannot keep it one more round.
constexpr double expiryMarginSeconds = 0.01;

} // namespace

TransientGlanceLine::TransientGlanceLine(FeatureShell &shell, platform::MainQueue &queue,
                                         std::function<double()> now, Line line, SetAt setAt, double seconds)
    : m_shell(shell)
    , m_queue(queue)
    , m_now(std::move(now))
    , m_line(line)
    , m_setAt(setAt)
    , m_seconds(seconds)
{
}

void TransientGlanceLine::show(const QString &text)
{
    m_expiry.reset();
    core::GlanceState &state = m_shell.glanceState();
    const double shownAt = m_now();
    state.*m_line = text;
    state.*m_setAt = shownAt;
    m_shell.applyGlance();
    // Judged by the clock the glance policy reads: a timer firing early by it
    // would leave the line up.
    platform::scheduleAt(m_expiry, m_queue, m_now, shownAt + m_seconds + expiryMarginSeconds,
                         [this] { m_shell.applyGlance(); });
}

void TransientGlanceLine::clear()
{
    m_expiry.reset();
    core::GlanceState &state = m_shell.glanceState();
    (state.*m_line).reset();
    (state.*m_setAt).reset();
    m_shell.applyGlance();
}

} // namespace ferrick::app
