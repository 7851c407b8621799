#pragma once

#include "FerrickCalendar/PomodoroPhaseNotificationCenter.h"
#include "Platform/DistributedNotificationCenter.h"
#include "Platform/MainQueue.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace ferrick::calendar {
class PomodoroController;
class PomodoroPhaseNotifier;
} // namespace ferrick::calendar
namespace ferrick::platform {
class DefaultsStore;
class TestControlChannel;
} // namespace ferrick::platform

namespace ferrick::app {

/// Whether phase-end posts are dropped; shared by the test channel and the
/// suppressing centre.
struct PomodoroTestSuppression {
    bool suppressNotification = false;
    /// How many posts were dropped so far: the notifier decides to post a
    /// while after the phase ends, so a test waits for the drop itself.
    int droppedPosts = 0;
};

/// The notifier's centre in an armed test run: everything passes to `base`,
/// except that posts are dropped without a trace while suppression is on (the
/// notifier's bookkeeping and its sound go on).
class PomodoroTestNotificationCenter final : public calendar::PomodoroPhaseNotificationCenter
{
public:
    PomodoroTestNotificationCenter(std::unique_ptr<calendar::PomodoroPhaseNotificationCenter> base,
                                   std::shared_ptr<PomodoroTestSuppression> suppression);
    ~PomodoroTestNotificationCenter() override;

    void authorization(std::function<void(calendar::PomodoroNotificationAuthorization)> completion) override;
    void requestAuthorization(std::function<void(bool granted)> completion) override;
    void existingCategories(std::function<void(QList<platform::UserNotificationCategory>)> completion) override;
    void setCategories(QList<platform::UserNotificationCategory> categories) override;
    void supportsActions(std::function<void(bool)> completion) override;
    void post(const QString &identifier, const QString &title, const QString &body, const QString &categoryIdentifier,
              const QString &token) override;

private:
    std::unique_ptr<calendar::PomodoroPhaseNotificationCenter> m_base;
    std::shared_ptr<PomodoroTestSuppression> m_suppression;
};

/// End-to-end control of the focus timer and its notifications, in test
/// builds only (the build gate plus "FKTestPomodoroControl"). Commands
/// ("app.ferrick.test.pomodoro.command", key "cmd") run one at a time in
/// arrival order, the "armed" outcome first; each writes one outcome to
/// "<temp>/ferrick-test-pomodoro.json": the command, ok and detail, the
/// authorisation, the segment, running, enabled, the delivered phase-end
/// notifications, skipFired, notificationSuppressed, droppedPosts and the glance the
/// primary hub surface shows (empty without one). skipDelivered answers
/// a delivered Skip notification through the installed delegate, as the
/// notification server's ActionInvoked would. Main thread only.
class PomodoroTestChannel final
{
public:
    PomodoroTestChannel(std::shared_ptr<calendar::PomodoroController> controller,
                        std::shared_ptr<calendar::PomodoroPhaseNotifier> notifier,
                        std::shared_ptr<PomodoroTestSuppression> suppression, platform::UserNotificationCenter &center,
                        platform::MainQueue &queue);
    ~PomodoroTestChannel();

    /// Installs the skip spy, listens for commands and queues "armed". False
    /// (and nothing started) when the channel could not be made.
    bool start(bool channelsAllowed, const platform::DefaultsStore &defaults,
               platform::DistributedNotificationCenter &commands);
    /// Undoes start() and what the commands changed (suppression off, the
    /// controller's onSkipped back, the timer reset after a test session).
    void stop();
    bool isActive() const { return m_active; }
    /// What the primary hub surface's glance shows now; none without a surface.
    std::function<std::optional<QString>()> glance;

private:
    void enqueue(std::function<void(std::function<void()> done)> job);
    void runNext();
    void handle(const platform::NotificationUserInfo &command, std::function<void()> done);
    void write(const QString &command, bool ok, const QString &detail, std::function<void()> done);
    void delivered(std::function<void(QList<platform::UserNotificationRequest>)> then);
    void armFailsafe();

    std::shared_ptr<calendar::PomodoroController> m_controller;
    std::shared_ptr<calendar::PomodoroPhaseNotifier> m_notifier;
    std::shared_ptr<PomodoroTestSuppression> m_suppression;
    platform::UserNotificationCenter &m_center;
    platform::MainQueue &m_queue;
    std::unique_ptr<platform::TestControlChannel> m_channel;
    platform::ScheduledTask m_failsafe;
    std::function<void()> m_savedOnSkipped;
    bool m_skipFired = false;
    bool m_active = false;
    bool m_sessionStarted = false;
    bool m_busy = false;
    std::deque<std::function<void(std::function<void()> done)>> m_jobs;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace ferrick::app
