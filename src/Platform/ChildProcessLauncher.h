#pragma once

#include "Platform/ChildProcess.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace ferrick::platform {

/// Starts helper programs that must not outlive Ondrel from one thread that
/// lives as long as the launcher, with the parent-death signal: the kernel
/// ties that signal to the starting thread, so a helper started from a
/// short-lived thread would be killed when that thread ends, and one started
/// without it would survive a killed Ondrel. Keeps track of the children it
/// started so that a teardown can stop whatever still runs.
///
/// Thread safety: every member may be called from any thread.
class ChildProcessLauncher
{
public:
    /// The process-wide launcher; its thread ends only when the process does.
    static ChildProcessLauncher &shared();

    ChildProcessLauncher();
    ~ChildProcessLauncher();
    ChildProcessLauncher(const ChildProcessLauncher &) = delete;
    ChildProcessLauncher &operator=(const ChildProcessLauncher &) = delete;

    /// ChildProcess::start with killWhenParentDies, run on the launcher's thread.
    /// Null (with `error` set) when the program cannot be started.
    std::shared_ptr<ChildProcess> start(ChildProcess::Options options, ChildProcess::OutputHandler onOutput,
                                        QString *error = nullptr);

    /// Called on the launcher's thread with the started child, or with null and
    /// the reason it could not be started.
    using StartHandler = std::function<void(std::shared_ptr<ChildProcess> child, const QString &error)>;
    /// As start(), without waiting: returns at once and hands the outcome to
    /// `onStarted`. Jobs run in the order they were asked for. After the
    /// launcher has stopped, `onStarted` is called at once with null.
    void startAsync(ChildProcess::Options options, ChildProcess::OutputHandler onOutput, StartHandler onStarted);

    /// Sends every child that still runs SIGTERM, and SIGKILL `killAfterSeconds`
    /// later when it is still running then. Returns how many were running.
    int terminateAll(double killAfterSeconds = 2.0);
    /// For a quit: from now on every start fails at once (with `reason`), a
    /// start under way included, and every child still running is ended as
    /// by terminateAll(). Returns how many were running.
    int close(const QString &reason, double killAfterSeconds = 2.0);
    bool isClosed() const;

private:
    void loop();
    /// Starts on the calling thread and keeps track of the child.
    std::shared_ptr<ChildProcess> startHere(const ChildProcess::Options &options, ChildProcess::OutputHandler onOutput,
                                            QString *error);

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
    /// Why starts are refused after close(); none while open.
    std::optional<QString> m_closed;
    std::vector<std::weak_ptr<ChildProcess>> m_children;
    std::thread m_thread;
};

} // namespace ferrick::platform
