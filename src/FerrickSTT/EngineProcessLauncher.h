#pragma once

#include "Platform/ChildProcess.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace ferrick::stt {

/// Starts the engine programs (whisper-cli, whisper-server, sherpa-onnx-offline,
/// tar) from one thread that lives as long as Ondrel, so that the kernel's
/// parent-death signal, which fires when the starting thread ends, only ends
/// them when Ondrel itself ends. Keeps track of the children it started so that
/// the application's teardown can stop whatever still runs.
///
/// Thread safety: every member may be called from any thread.
class EngineProcessLauncher final
{
public:
    /// The process-wide launcher; its thread ends only when the process does.
    static EngineProcessLauncher &shared();

    EngineProcessLauncher();
    ~EngineProcessLauncher();
    EngineProcessLauncher(const EngineProcessLauncher &) = delete;
    EngineProcessLauncher &operator=(const EngineProcessLauncher &) = delete;

    /// ChildProcess::start with killWhenParentDies, run on the launcher's thread.
    /// Null (with `error` set) when the program cannot be started.
    std::shared_ptr<platform::ChildProcess> start(platform::ChildProcess::Options options,
                                                  platform::ChildProcess::OutputHandler onOutput,
                                                  QString *error = nullptr);

    /// Sends every child that still runs SIGTERM, and SIGKILL `killAfterSeconds`
    /// later when it is still running then. Returns how many were running.
    int terminateAll(double killAfterSeconds = 2.0);

private:
    void loop();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
    std::vector<std::weak_ptr<platform::ChildProcess>> m_children;
    std::thread m_thread;
};

} // namespace ferrick::stt
