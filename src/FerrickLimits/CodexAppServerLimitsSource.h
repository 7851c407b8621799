#pragma once

#include "FerrickLimits/CodexAppServerEvent.h"
#include "FerrickLimits/CodexAppServerFetching.h"
#include "FerrickLimits/CodexAppServerSnapshotStore.h"
#include "FerrickLimits/CodexBinaryLocator.h"

#include <QString>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace ferrick::platform {
class DefaultsStore;
}

namespace ferrick::limits {

/// Schedules and keeps the Codex app-server reading: decides on the caller's
/// thread, without waiting, whether a session is due, and runs it on a thread
/// the source owns (so the child, started with the parent-death signal, lives
/// no longer than the source). At most one session at a time; a good result is
/// kept in memory and in the snapshot file; an untrusted or unlaunchable
/// executable pauses the source for half an hour. Off unless switched on.
class CodexAppServerLimitsSource final
{
public:
    static inline const QString enabledDefaultsKey = QStringLiteral("ferrick.limits.codexAppServerEnabled");
    static constexpr double gatekeeperPause = 1800;

    struct Collaborators {
        /// Whether the feature is switched on; asked on the deciding thread only.
        std::function<bool()> isEnabled;
        std::shared_ptr<const CodexBinaryLocating> locator;
        std::shared_ptr<const CodexBinarySignatureChecking> signatureChecker;
        std::shared_ptr<CodexAppServerFetching> fetcher;
        CodexAppServerSnapshotStore store{QString()};
        /// Whether the machine wants to save power; asked on the deciding thread.
        std::function<bool()> isLowPower;
        /// Seconds since 1970.
        std::function<double()> clock;
        std::shared_ptr<CodexAppServerLogging> logger;
    };

    /// The switch as stored in `defaults` (absent: off). Main thread.
    static bool isEnabled(const platform::DefaultsStore &defaults);

    explicit CodexAppServerLimitsSource(Collaborators collaborators);
    /// Cancels a running session (its child is killed) and joins the thread.
    ~CodexAppServerLimitsSource();
    CodexAppServerLimitsSource(const CodexAppServerLimitsSource &) = delete;
    CodexAppServerLimitsSource &operator=(const CodexAppServerLimitsSource &) = delete;

    /// The last good reading; none while switched off (the store is not read
    /// then). Reads the snapshot file the first time only.
    std::optional<CodexLimitsSnapshot> cachedSnapshot();

    /// Decides whether to start a session now (see the refresh policy; a
    /// rollout reading younger than the interval holds it back) and starts it
    /// on the source's thread. Switched off, it cancels a running session.
    /// Returns whether a session was started. Returns at once.
    bool refreshIfDue(std::optional<double> rolloutMeasuredAt);

    /// The user began looking at the limits now.
    void noteInteraction();

    /// Cancels the running session, if any; nothing else changes.
    void cancelRunning();

    /// Waits until no session runs; true when none does. For teardown and tests.
    bool waitUntilIdle(double timeoutSeconds);

    /// Whether a session is in flight.
    bool isRunning() const;

    /// Until when no session starts (after an untrusted or unlaunchable
    /// executable); none when no pause was ever set.
    std::optional<double> pausedUntil() const;

private:
    void runSessions();
    void sessionBody(double attemptAt, CodexAppServerCancellation &cancellation);
    void log(CodexAppServerEvent event);
    /// Under m_mutex.
    std::optional<CodexLimitsSnapshot> storedSnapshotLocked();

    Collaborators m_collaborators;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<CodexLimitsSnapshot> m_snapshot;
    bool m_didReadStore = false;
    std::optional<double> m_lastAttemptAt;
    std::optional<double> m_lastInteractionAt;
    std::optional<double> m_pausedUntil;
    /// The running (or queued) session's cancellation; empty when idle.
    std::shared_ptr<CodexAppServerCancellation> m_inFlight;
    std::optional<double> m_queuedAttemptAt;
    /// The switch as the last decision saw it; the session thread checks it.
    bool m_enabled = false;
    bool m_stopping = false;
    std::thread m_thread; // started with the first session
};

} // namespace ferrick::limits
