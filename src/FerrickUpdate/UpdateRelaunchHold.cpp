/*
 * Holds at most one install callback and runs it when its condition is met. A request enters
 * through postponeRelaunch, which waits for an answer first, or willInstallOnQuit, which starts
 * waiting at once. Both then meet in startWaiting, which tests the condition immediately and
 * afterwards polls through scheduleTick and tick. Callbacks given to the question or the queue
 * carry a weak reference and the generation they were made under, so an outdated one returns
 * without effect.
 */
#include "FerrickUpdate/UpdateRelaunchHold.h"

#include "FerrickUpdate/UpdateInstallPolicy.h"

namespace ferrick::update {

UpdateRelaunchHold::UpdateRelaunchHold(Activity activity, IdleSeconds idleSeconds, platform::MainQueue &queue,
                                       double pollInterval, Ask askBeforeInterrupting)
    : m_activity(std::move(activity))
    , m_idleSeconds(std::move(idleSeconds))
    , m_queue(queue)
    , m_pollInterval(pollInterval)
    , m_ask(std::move(askBeforeInterrupting))
    , m_alive(std::make_shared<UpdateRelaunchHold *>(this))
{
}

UpdateRelaunchHold::~UpdateRelaunchHold() = default;

void UpdateRelaunchHold::clearPendingInstall()
{
    // The new number is what disowns callbacks still in flight: a question asked under generation
    // 4 finds 5 here and is ignored.
    ++m_generation;
    m_ticker.reset();
    m_installHandler = nullptr;
    m_phase.reset();
}

void UpdateRelaunchHold::installNow()
{
    if (!m_installHandler)
        return;
    // Moved out and cleared before the call, so a new request made by the handler is not wiped
    // afterwards.
    std::function<void()> handler = std::move(m_installHandler);
    clearPendingInstall();
    handler();
}

bool UpdateRelaunchHold::postponeRelaunch(std::function<void()> install)
{
    clearPendingInstall();
    const QStringList reasons = UpdateInstallPolicy::interruptions(m_activity());
    if (reasons.isEmpty())
        return false;
    m_installHandler = std::move(install);
    m_phase = Phase::AwaitingAnswer;
    // Handler, phase and generation are in place before asking, because the answer may arrive
    // inside the m_ask call itself.
    const quint64 generation = m_generation;
    m_ask(reasons, [alive = std::weak_ptr<UpdateRelaunchHold *>(m_alive), generation](bool updateNow) {
        const auto self = alive.lock();
        if (!self)
            return;
        UpdateRelaunchHold &hold = **self;
        // The phase test also drops a second answer to the same question, which shares its
        // generation.
        if (hold.m_generation != generation || hold.m_phase != Phase::AwaitingAnswer)
            return;
        if (updateNow) {
            hold.installNow();
        } else {
            hold.m_phase = Phase::Interruptions;
            hold.startWaiting();
        }
    });
    return true;
}

bool UpdateRelaunchHold::willInstallOnQuit(std::function<void()> installNow)
{
    clearPendingInstall();
    m_installHandler = std::move(installNow);
    m_phase = Phase::Quiet;
    startWaiting();
    return true;
}

bool UpdateRelaunchHold::conditionMet() const
{
    if (m_phase == Phase::Interruptions)
        return UpdateInstallPolicy::interruptions(m_activity()).isEmpty();
    if (m_phase == Phase::Quiet)
        return UpdateInstallPolicy::isQuiet(m_activity(), m_idleSeconds ? m_idleSeconds() : std::nullopt);
    return false;
}

void UpdateRelaunchHold::startWaiting()
{
    const quint64 generation = m_generation;
    if (conditionMet())
        installNow();
    // An install that ran has raised the generation, so no tick is scheduled for it.
    if (m_generation != generation || !m_installHandler)
        return;
    scheduleTick(generation);
}

void UpdateRelaunchHold::scheduleTick(quint64 generation)
{
    m_ticker = platform::schedule(m_queue, m_pollInterval,
                                  [alive = std::weak_ptr<UpdateRelaunchHold *>(m_alive), generation] {
                                      const auto self = alive.lock();
                                      if (!self || (*self)->m_generation != generation)
                                          return;
                                      (*self)->tick();
                                  });
}

void UpdateRelaunchHold::tick()
{
    const quint64 generation = m_generation;
    if (conditionMet())
        installNow();
    if (m_generation == generation && m_installHandler)
        scheduleTick(generation);
}

} // namespace ferrick::update
