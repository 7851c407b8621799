#pragma once

#include "FerrickCore/GlanceState.h"
#include "Platform/MainQueue.h"

#include <QString>

#include <functional>
#include <optional>

namespace ferrick::app {

class FeatureShell;

/// One short-lived line of the compact hub (a layout switch, a new output
/// device, a new track). Showing it stamps the time, applies the glance and
/// looks again once the line's time is up, when the glance policy no longer
/// shows it; the line itself stays in the state. A new line restarts the
/// wait, so it stays for its time after the last one. Main thread only; the
/// shell and the queue must outlive it.
class TransientGlanceLine final
{
public:
    using Line = std::optional<QString> core::GlanceState::*;
    using SetAt = std::optional<double> core::GlanceState::*;

    /// `seconds` is how long the glance policy shows the line.
    TransientGlanceLine(FeatureShell &shell, platform::MainQueue &queue, std::function<double()> now, Line line,
                        SetAt setAt, double seconds);
    TransientGlanceLine(const TransientGlanceLine &) = delete;
    TransientGlanceLine &operator=(const TransientGlanceLine &) = delete;

    void show(const QString &text);
    /// Removes the line at once and applies the glance.
    void clear();
    /// Forgets the pending look (at teardown).
    void cancel() { m_expiry.reset(); }

private:
    FeatureShell &m_shell;
    platform::MainQueue &m_queue;
    std::function<double()> m_now;
    Line m_line;
    SetAt m_setAt;
    double m_seconds;
    platform::ScheduledTask m_expiry;
};

} // namespace ferrick::app
