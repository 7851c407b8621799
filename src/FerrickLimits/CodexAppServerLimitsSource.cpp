/*
 * Decides when a session is due and runs it on one long-lived worker thread. refreshIfDue() queues
 * an attempt by setting m_inFlight and m_queuedAttemptAt under m_mutex and waking runSessions(),
 * which calls sessionBody() without the lock and then clears m_inFlight. sessionBody() picks an
 * executable, fetches, and stores either a snapshot or a pause that later decisions read.
 * m_changed serves both directions: it wakes the worker for new work and waitUntilIdle() when the
 * work is done.
 */
#include "FerrickLimits/CodexAppServerLimitsSource.h"

#include "Platform/DefaultsStore.h"

#include <chrono>

namespace ferrick::limits {

bool CodexAppServerLimitsSource::isEnabled(const platform::DefaultsStore &defaults)
{
    return defaults.boolValue(enabledDefaultsKey).value_or(false);
}

CodexAppServerLimitsSource::CodexAppServerLimitsSource(Collaborators collaborators)
    : m_collaborators(std::move(collaborators))
{
}

CodexAppServerLimitsSource::~CodexAppServerLimitsSource()
{
    std::shared_ptr<CodexAppServerCancellation> running;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        // The copy keeps the cancellation alive after the lock is released, even if the worker
        // clears m_inFlight in the meantime.
        running = m_inFlight;
    }
    if (running)
        running->cancel();
    m_changed.notify_all();
    // The worker uses the members until it returns, so it must be joined before they are
    // destroyed. Without a first session there is no thread to join.
    if (m_thread.joinable())
        m_thread.join();
}

std::optional<CodexLimitsSnapshot> CodexAppServerLimitsSource::storedSnapshotLocked()
{
    if (!m_didReadStore) {
        m_didReadStore = true;
        // A snapshot already taken by a session is newer than the file and must not be replaced by
        // it. The flag is set even when the load finds nothing, so the file is not tried again.
        if (!m_snapshot)
            m_snapshot = m_collaborators.store.load();
    }
    return m_snapshot;
}

std::optional<CodexLimitsSnapshot> CodexAppServerLimitsSource::cachedSnapshot()
{
    const bool enabled = m_collaborators.isEnabled && m_collaborators.isEnabled();
    std::lock_guard lock(m_mutex);
    m_enabled = enabled;
    if (!enabled)
        return std::nullopt;
    return storedSnapshotLocked();
}

bool CodexAppServerLimitsSource::refreshIfDue(std::optional<double> rolloutMeasuredAt)
{
    const bool enabled = m_collaborators.isEnabled && m_collaborators.isEnabled();
    std::shared_ptr<CodexAppServerCancellation> toCancel;
    {
        std::lock_guard lock(m_mutex);
        m_enabled = enabled;
        if (!enabled) {
            toCancel = m_inFlight;
        } else {
            // m_inFlight covers queued sessions as well as running ones, which keeps a second
            // attempt from overwriting the first.
            if (m_inFlight || m_stopping)
                return false;
            // The clock and the low-power callback run under m_mutex, which is not recursive, so
            // they must not call back into this source.
            const double now = m_collaborators.clock();
            if (!m_lastInteractionAt)
                m_lastInteractionAt = now;
            const bool lowPower = m_collaborators.isLowPower && m_collaborators.isLowPower();
            // After a restart a recent snapshot file counts as a recent attempt.
            std::optional<double> reference = m_lastAttemptAt;
            // The later of the two times counts. After a restart with a snapshot 60 seconds old
            // and an interval of 120, no session is due yet.
            if (const auto stored = storedSnapshotLocked())
                reference = reference ? std::max(*reference, stored->measuredAt) : stored->measuredAt;
            if (!CodexAppServerRefreshPolicy::isDue(now, reference, m_lastInteractionAt, lowPower, m_pausedUntil))
                return false;
            const double interval = CodexAppServerRefreshPolicy::delay(now - *m_lastInteractionAt, lowPower);
            // This return comes before m_lastAttemptAt is set, so a skipped refresh does not count
            // as an attempt. With an interval of 120, a rollout reading 90 seconds old holds the
            // session back and one 120 seconds old does not.
            if (rolloutMeasuredAt && now - *rolloutMeasuredAt < interval)
                return false; // the rollout reading is fresh enough
            m_lastAttemptAt = now;
            m_inFlight = std::make_shared<CodexAppServerCancellation>();
            m_queuedAttemptAt = now;
            // The new thread blocks on m_mutex until this block ends, and by then the attempt is
            // already queued.
            if (!m_thread.joinable())
                m_thread = std::thread([this] { runSessions(); });
        }
    }
    if (!enabled) {
        if (toCancel)
            toCancel->cancel();
        return false;
    }
    m_changed.notify_all();
    return true;
}

void CodexAppServerLimitsSource::noteInteraction()
{
    const double now = m_collaborators.clock();
    std::lock_guard lock(m_mutex);
    m_lastInteractionAt = now;
}

void CodexAppServerLimitsSource::cancelRunning()
{
    std::shared_ptr<CodexAppServerCancellation> running;
    {
        std::lock_guard lock(m_mutex);
        running = m_inFlight;
    }
    if (running)
        running->cancel();
}

bool CodexAppServerLimitsSource::waitUntilIdle(double timeoutSeconds)
{
    std::unique_lock lock(m_mutex);
    // The wait releases m_mutex, which the worker needs to clear m_inFlight. On a timeout the
    // result is false if a session is still queued or running.
    return m_changed.wait_for(lock, std::chrono::duration<double>(timeoutSeconds), [&] { return !m_inFlight; });
}

bool CodexAppServerLimitsSource::isRunning() const
{
    std::lock_guard lock(m_mutex);
    return bool(m_inFlight);
}

std::optional<double> CodexAppServerLimitsSource::pausedUntil() const
{
    std::lock_guard lock(m_mutex);
    return m_pausedUntil;
}

void CodexAppServerLimitsSource::runSessions()
{
    for (;;) {
        double attemptAt = 0;
        std::shared_ptr<CodexAppServerCancellation> cancellation;
        {
            std::unique_lock lock(m_mutex);
            // The predicate is checked before sleeping, so an attempt queued before the worker
            // gets here is not lost.
            m_changed.wait(lock, [&] { return m_stopping || m_queuedAttemptAt; });
            if (m_stopping) {
                // An attempt queued but not begun is dropped here; clearing it lets a waiter in
                // waitUntilIdle() finish.
                m_inFlight.reset();
                m_changed.notify_all();
                return;
            }
            attemptAt = *m_queuedAttemptAt;
            m_queuedAttemptAt.reset();
            cancellation = m_inFlight;
        }
        sessionBody(attemptAt, *cancellation);
        {
            std::lock_guard lock(m_mutex);
            // No newer session can be lost here, because refreshIfDue() queues nothing while
            // m_inFlight is set. Each return path of sessionBody() leads to this reset.
            m_inFlight.reset();
        }
        m_changed.notify_all();
    }
}

void CodexAppServerLimitsSource::log(CodexAppServerEvent event)
{
    {
        // A source torn down at exit logs nothing more.
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return;
    }
    if (m_collaborators.logger)
        m_collaborators.logger->log(event);
}

void CodexAppServerLimitsSource::sessionBody(double attemptAt, CodexAppServerCancellation &cancellation)
{
    // Checked between the steps before the fetch, so a cancel, a switch-off or a teardown ends the
    // session without launching the child. m_mutex must not be held when this is called.
    const auto stopped = [&] {
        if (cancellation.isCancelled())
            return true;
        std::lock_guard lock(m_mutex);
        return !m_enabled || m_stopping;
    };
    if (stopped())
        return;
    const QStringList candidates = m_collaborators.locator->candidates();
    if (candidates.isEmpty()) {
        log(CodexAppServerEvent::NotFound);
        return;
    }
    std::optional<QString> chosen;
    for (const QString &candidate : candidates) {
        if (stopped())
            return;
        // The first trusted candidate wins and later ones are not checked. Each rejected one
        // before it gets its own event.
        if (m_collaborators.signatureChecker->isTrusted(candidate)) {
            chosen = candidate;
            break;
        }
        log(CodexAppServerEvent::UntrustedSignature);
    }
    if (stopped())
        return;
    if (!chosen) {
        log(CodexAppServerEvent::NoTrustedCandidate);
        std::lock_guard lock(m_mutex);
        // Counted from the start of the attempt: one made at 10000 blocks new sessions until
        // 11800.
        m_pausedUntil = attemptAt + gatekeeperPause;
        return;
    }
    log(CodexAppServerEvent::Started);
    // Blocks for the whole session, so m_mutex must stay free for refreshIfDue(), cancelRunning()
    // and the destructor to reach the cancellation.
    const CodexAppServerFetchResult result = m_collaborators.fetcher->fetch(*chosen, attemptAt, cancellation);
    // Checked before the result is looked at, so a cancelled session neither replaces the snapshot
    // nor sets a pause.
    if (cancellation.isCancelled()) {
        log(CodexAppServerEvent::Cancelled);
        return;
    }
    if (const auto *failure = std::get_if<CodexAppServerFailure>(&result)) {
        log(eventFor(*failure));
        // Other failures set no pause; the next attempt then waits only for the normal interval.
        if (*failure == CodexAppServerFailure::CouldNotLaunch) {
            std::lock_guard lock(m_mutex);
            m_pausedUntil = attemptAt + gatekeeperPause;
        }
        return;
    }
    const auto &snapshot = std::get<CodexLimitsSnapshot>(result);
    {
        std::lock_guard lock(m_mutex);
        m_snapshot = snapshot;
    }
    // Saved after the lock is released, so callers of cachedSnapshot() do not wait for the disk.
    // The reading in memory is kept whether or not the file can be written.
    m_collaborators.store.save(snapshot);
    log(CodexAppServerEvent::SnapshotTaken);
}

} // namespace ferrick::limits
