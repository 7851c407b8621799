#pragma once

#include "FerrickLimits/LimitsReadings.h"

#include <QString>

#include <mutex>
#include <variant>

namespace ferrick::platform {
class ChildProcess;
}

namespace ferrick::limits {

/// Why a session gave no snapshot. The order is part of the log contract: the
/// limits source logs failure n as its event n + 5.
enum class CodexAppServerFailure {
    CouldNotLaunch,
    InitializeTimedOut,
    RequestTimedOut,
    NoUsableAnswer,
    NotSignedIn,
    Cancelled,
};

using CodexAppServerFetchResult = std::variant<CodexLimitsSnapshot, CodexAppServerFailure>;

/// The one thing shared between a running session and whoever cancels it. A
/// cancel either comes before the launch (nothing is launched) or finds the
/// child and kills it at once through its pidfd.
class CodexAppServerCancellation
{
public:
    CodexAppServerCancellation() = default;
    CodexAppServerCancellation(const CodexAppServerCancellation &) = delete;
    CodexAppServerCancellation &operator=(const CodexAppServerCancellation &) = delete;

    /// Marks the session cancelled and sends SIGKILL to its child and what the
    /// child started (its process group), if it runs.
    /// Any thread.
    void cancel();
    bool isCancelled() const;

    /// Runs `launch` under the lock unless already cancelled; the child it
    /// returns (may be null) is what cancel() kills until forgetChild().
    /// Returns false when cancelled (nothing launched).
    template<typename Launch>
    bool start(Launch &&launch)
    {
        std::lock_guard lock(m_mutex);
        if (m_cancelled)
            return false;
        m_child = launch();
        return true;
    }
    /// Called once the child has been reaped.
    void forgetChild();

private:
    mutable std::mutex m_mutex;
    bool m_cancelled = false;
    platform::ChildProcess *m_child = nullptr; // guarded by m_mutex
};

/// Runs one app-server session against an executable.
class CodexAppServerFetching
{
public:
    virtual ~CodexAppServerFetching() = default;
    /// Blocks the calling thread for the whole session. `measuredAt` becomes the
    /// snapshot's time. When `cancellation` is cancelled at any point before this
    /// returns, the result is Cancelled whatever the session produced. Never
    /// leaves a child behind.
    virtual CodexAppServerFetchResult fetch(const QString &executable, double measuredAt,
                                            CodexAppServerCancellation &cancellation) = 0;
};

} // namespace ferrick::limits
