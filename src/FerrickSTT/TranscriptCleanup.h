#pragma once

#include "FerrickSTT/CleanupBreaker.h"
#include "FerrickSTT/TranscriptCleanupModel.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace ferrick::stt {

/// Ends a CleanupTimer's sleep early. Thread-safe.
class CleanupInterrupt
{
public:
    void interrupt();
    bool isInterrupted() const;
    /// Blocks until interrupted or `seconds` have passed on the steady clock.
    void waitFor(double seconds);
    /// Blocks until interrupted.
    void wait();

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_condition;
    bool m_interrupted = false;
};

/// The clock of a clean-up run: `now` for the elapsed time, `sleep` for the
/// deadline (it must return once the interrupt fires).
struct CleanupTimer {
    /// Seconds on a monotonic clock that keeps counting while the computer sleeps.
    std::function<double()> now;
    std::function<void(double seconds, CleanupInterrupt &interrupt)> sleep;

    static CleanupTimer real();
};

/// Lets the caller of a run end it early: the run returns at once with
/// "skipped (late)". Thread-safe; one run at a time per object.
class CleanupCancellation
{
public:
    void cancel();
    bool isCancelled() const;

private:
    friend class CleanupRace;
    /// Installs the handler a cancel() calls; false (and nothing installed)
    /// when already cancelled.
    bool setHandler(std::function<void()> handler);

    mutable std::mutex m_mutex;
    bool m_cancelled = false;
    std::function<void()> m_handler;
};

/// The configuration of one clean-up run.
struct TranscriptCleanup {
    std::shared_ptr<TranscriptCleanupModel> model;
    bool isEnabled = false;
    double timeoutSeconds = 8.0;
    std::shared_ptr<CleanupBreaker> breaker;
    CleanupTimer timer = CleanupTimer::real();
};

/// Gives the configuration for each run; called on the main thread.
using CleanupProvider = std::function<TranscriptCleanup()>;

} // namespace ferrick::stt
