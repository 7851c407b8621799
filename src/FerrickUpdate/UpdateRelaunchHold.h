#pragma once

#include "FerrickUpdate/UpdateActivity.h"

#include "Platform/MainQueue.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace ferrick::update {

/// Decides whether installing an update (which relaunches Ondrel) may happen
/// now. When it would destroy a recording or a transcription it asks first;
/// "Wait" installs once that work is over. An update set to install on quit is
/// installed on the person's behalf once nothing runs and they have been away
/// for 20 minutes. Only one install is ever pending: each request clears the
/// previous one, and late answers and ticks of a cleared one do nothing.
/// Main thread only.
class UpdateRelaunchHold final
{
public:
    using Activity = std::function<UpdateActivity()>;
    using IdleSeconds = std::function<std::optional<double>()>;
    /// Shows the question with the reasons; the completion gets true for
    /// "Update Now". May answer later, or never.
    using Ask = std::function<void(const QStringList &reasons, std::function<void(bool updateNow)> completion)>;

    enum class Phase { AwaitingAnswer, Interruptions, Quiet };

    UpdateRelaunchHold(Activity activity, IdleSeconds idleSeconds, platform::MainQueue &queue, double pollInterval,
                       Ask askBeforeInterrupting);
    ~UpdateRelaunchHold();
    UpdateRelaunchHold(const UpdateRelaunchHold &) = delete;
    UpdateRelaunchHold &operator=(const UpdateRelaunchHold &) = delete;

    /// The engine is about to relaunch to install; `install` does it. False:
    /// nothing would be lost, relaunch now (`install` is not kept). True: the
    /// question is up and `install` runs later, or never.
    bool postponeRelaunch(std::function<void()> install);

    /// The engine will install when Ondrel quits; `installNow` does it at once.
    /// Kept and run once the computer is quiet. Always handled (true).
    bool willInstallOnQuit(std::function<void()> installNow);

    std::optional<Phase> phase() const { return m_phase; }
    bool hasPendingInstall() const { return static_cast<bool>(m_installHandler); }

private:
    void clearPendingInstall();
    void installNow();
    void startWaiting();
    void tick();
    bool conditionMet() const;
    void scheduleTick(quint64 generation);

    Activity m_activity;
    IdleSeconds m_idleSeconds;
    platform::MainQueue &m_queue;
    double m_pollInterval;
    Ask m_ask;
    std::function<void()> m_installHandler;
    std::optional<Phase> m_phase;
    quint64 m_generation = 0;
    platform::ScheduledTask m_ticker;
    std::shared_ptr<UpdateRelaunchHold *> m_alive;
};

} // namespace ferrick::update
