#pragma once

#include "Platform/MainQueue.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace ferrick::calendar {

class PomodoroController;

/// Puts the focus timer into the collapsed hub's one-line glance: the timer
/// line while a segment runs, and for `bannerSeconds` after a segment ends a
/// banner naming what runs now ("☕ Break", "🍅 Work") or "🍅 Done". It hands
/// the line to `setLine` and asks `apply` to show the glance; which line the
/// glance shows is the glance policy's decision. It sets the controller's
/// onChange, onSkipped and onCompleted, and holds the controller weakly.
/// Releasing it cancels a pending banner end. Main thread only.
class PomodoroGlanceWiring
{
public:
    using SetLine = std::function<void(const std::optional<QString> &line)>;

    PomodoroGlanceWiring(const std::shared_ptr<PomodoroController> &controller, double bannerSeconds,
                         platform::MainQueue &queue, SetLine setLine, std::function<void()> apply);
    ~PomodoroGlanceWiring();
    PomodoroGlanceWiring(const PomodoroGlanceWiring &) = delete;
    PomodoroGlanceWiring &operator=(const PomodoroGlanceWiring &) = delete;

    const std::optional<QString> &currentBanner() const { return m_currentBanner; }

private:
    void changed();
    void skipped();
    void completed();
    void holdEnded();
    std::optional<QString> timerLine() const;

    std::weak_ptr<PomodoroController> m_controller;
    double m_bannerSeconds;
    platform::MainQueue &m_queue;
    SetLine m_setLine;
    std::function<void()> m_apply;
    std::optional<QString> m_currentBanner;
    platform::ScheduledTask m_hold;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace ferrick::calendar
