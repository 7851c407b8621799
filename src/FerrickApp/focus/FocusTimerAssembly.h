#pragma once

#include "FerrickApp/shell/FeatureAssembly.h"

#include <functional>
#include <memory>

class QWidget;

namespace ferrick::calendar {
class PomodoroController;
class PomodoroDurationPreference;
class PomodoroGlanceWiring;
class PomodoroPhaseNotifier;
} // namespace ferrick::calendar

namespace ferrick::app {

class PomodoroTestChannel;

/// The focus timer in the running application. The launch step "focus
/// timer" builds the work-length preference and the one controller, the
/// glance wiring (the timer line in the glance state, a 3 s banner at each
/// segment end), the phase notifier over the process's notification centre
/// (none without one) and, when armed, the test channel with its suppressing
/// centre; the teardown step "focus timer" releases the glance wiring, clears
/// onSegmentEnded (nothing is posted while quitting), releases the notifier
/// and stops the test channel. It feeds the strip's focus cell and the running
/// activity, and offers the timer section to the Focus tab.
class FocusTimerAssembly final : public FeatureAssembly
{
public:
    explicit FocusTimerAssembly(FeatureContext context);
    ~FocusTimerAssembly() override;

    std::vector<FeatureStep> launchSteps() override;
    std::vector<FeatureStep> teardownSteps() override;
    void addActivity(update::UpdateActivity &activity) const override;
    /// The timer's state and remaining time.
    void addStripInputs(hub::BubbleStripFeed::Inputs &inputs) const override;

    /// Builds the timer section for the Focus tab; null before the launch step.
    std::function<QWidget *(QWidget *parent)> timerSectionFactory();

    /// Null before the launch step.
    calendar::PomodoroController *controller() const { return m_controller.get(); }
    calendar::PomodoroPhaseNotifier *notifier() const { return m_notifier.get(); }

private:
    void start();
    void stop();

    std::unique_ptr<calendar::PomodoroDurationPreference> m_preference;
    std::shared_ptr<calendar::PomodoroController> m_controller;
    std::unique_ptr<calendar::PomodoroGlanceWiring> m_glance;
    std::shared_ptr<calendar::PomodoroPhaseNotifier> m_notifier;
    std::unique_ptr<PomodoroTestChannel> m_testChannel;
};

} // namespace ferrick::app
