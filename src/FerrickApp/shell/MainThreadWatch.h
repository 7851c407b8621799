#pragma once

#include "FerrickCore/MainThreadStalls.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <ctime>
#include <sys/types.h>

class QObject;

namespace ferrick::platform {
class ApplicationBundle;
}

namespace ferrick::app {

class MainThreadDatabaseRecorder;
class MainThreadDeliveries;
class WatchedApplication;

/// A test build's watch over the main thread. A thread of its own asks the
/// main thread to answer every heartbeat (a queued call that stamps the
/// monotonic clock); when an answer is late by recordThresholdMs or more, it
/// writes a record of the stall to a file, one JSON line per record
/// (MainThreadStalls::line), flushed as written: once when the stall passes
/// the threshold (with the innermost event delivery under way then), again
/// every second while it lasts, and once when it ends. A stall that never ends
/// is therefore on file too. Start-up (until markLaunched) and the quit (from
/// aboutToQuit) are marked as such.
///
/// Given a second file (databasePath), it records there too the database
/// work the main thread does or waits for from markLaunched until the quit
/// begins (MainThreadDatabaseRecorder).
///
/// Built and ended on the main thread, outside any event delivery, while the
/// application object exists.
class MainThreadWatch final
{
public:
    struct Options {
        /// The file the records are appended to (several processes may share it).
        QString path;
        /// The file the main thread's database work is appended to; empty: not recorded.
        QString databasePath;
        qint64 recordThresholdMs = core::MainThreadStalls::recordThresholdMs;
        qint64 heartbeatMs = core::MainThreadStalls::heartbeatMs;
        qint64 ongoingRewriteMs = core::MainThreadStalls::ongoingRewriteMs;
        /// From this lateness on, the watch looks at what the main thread
        /// waits on (its system call, through /proc) every lookEveryMs, and
        /// writes the commonest answer beside the stall.
        qint64 lookAfterMs = core::MainThreadStalls::lookAfterMs;
        qint64 lookEveryMs = core::MainThreadStalls::lookEveryMs;
    };

    /// The watch of a build that allows test channels when the environment
    /// names its file (MainThreadStalls::logVariable); null otherwise, and in
    /// every other build. With a WatchedApplication its records name what the
    /// main thread was delivering.
    static std::unique_ptr<MainThreadWatch> startIfAsked(const platform::ApplicationBundle &bundle);

    /// Starts watching; `application`, when given, reports its deliveries to
    /// the watch until the watch ends.
    MainThreadWatch(WatchedApplication *application, Options options);
    /// Stops the thread; a stall still going on is written as ended here.
    ~MainThreadWatch();
    MainThreadWatch(const MainThreadWatch &) = delete;
    MainThreadWatch &operator=(const MainThreadWatch &) = delete;

    /// Every launch step has run: stalls beginning from now on are the running program's.
    void markLaunched();

private:
    struct Ping;
    void run();
    void answer(qint64 sequence);
    void write(const core::MainThreadStalls::Stall &stall);
    static qint64 nowMs();
    qint64 mainThreadCpuMs() const;

    Options m_options;
    WatchedApplication *m_application;
    std::unique_ptr<MainThreadDeliveries> m_deliveries;
    std::unique_ptr<MainThreadDatabaseRecorder> m_databaseRecorder;
    /// Lives on the main thread: heartbeats are queued calls on it.
    std::unique_ptr<QObject> m_answerer;
    clockid_t m_mainThreadClock{};
    bool m_hasMainThreadClock = false;
    qint64 m_pid = 0;
    /// The main thread's id, whose /proc entries the watch reads.
    pid_t m_mainThreadId = 0;
    /// The main thread's stack, to tell a condition waited on in it.
    quint64 m_mainStackLow = 0;
    quint64 m_mainStackHigh = 0;

    std::atomic<bool> m_launched{false};
    /// When the orderly quit began (monotonic ms), 0 before.
    std::atomic<qint64> m_quitAtMs{0};
    /// The last heartbeat answered, when, and the main thread's processor time then.
    std::atomic<qint64> m_answeredSequence{0};
    std::atomic<qint64> m_answeredAtMs{0};
    std::atomic<qint64> m_answeredCpuMs{0};

    int m_fd = -1; // watch thread only
    std::mutex m_stopMutex;
    std::condition_variable m_stopWake;
    bool m_stopping = false; // guarded by m_stopMutex
    std::thread m_thread;
};

} // namespace ferrick::app
