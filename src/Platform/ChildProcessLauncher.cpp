/*
 * Runs child starts one at a time on a dedicated thread and remembers the children weakly, so a
 * teardown can end those still running. startAsync() queues a job under m_mutex, loop() runs it
 * unlocked, and startHere() launches and records the child; start() wraps this in a wait. The
 * reason set by close() is checked when queuing and again around the launch.
 */
#include "Platform/ChildProcessLauncher.h"

#include <csignal>
#include <future>

namespace ferrick::platform {

ChildProcessLauncher &ChildProcessLauncher::shared()
{
    static ChildProcessLauncher launcher;
    return launcher;
}

// m_thread is declared last, so the mutex, queue and flags that loop() uses exist before the
// thread runs.
ChildProcessLauncher::ChildProcessLauncher()
    : m_thread([this] { loop(); })
{
}

ChildProcessLauncher::~ChildProcessLauncher()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void ChildProcessLauncher::loop()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
        // An empty queue here means stopping; jobs queued earlier are run first, so their handlers
        // still get an answer.
        if (m_jobs.empty())
            return;
        auto job = std::move(m_jobs.front());
        m_jobs.pop_front();
        // startHere() locks m_mutex itself, so running the job with it held would deadlock.
        lock.unlock();
        job();
        lock.lock();
    }
}

std::shared_ptr<ChildProcess> ChildProcessLauncher::start(ChildProcess::Options options,
                                                        ChildProcess::OutputHandler onOutput, QString *error)
{
    std::promise<std::pair<std::shared_ptr<ChildProcess>, QString>> promise;
    auto result = promise.get_future();
    startAsync(std::move(options), std::move(onOutput),
               [&promise](std::shared_ptr<ChildProcess> child, const QString &reason) {
                   promise.set_value({std::move(child), reason});
               });
    auto [child, reason] = result.get();
    if (!child && error)
        *error = reason;
    return child;
}

void ChildProcessLauncher::startAsync(ChildProcess::Options options, ChildProcess::OutputHandler onOutput,
                                      StartHandler onStarted)
{
    options.killWhenParentDies = true;
    QString refusal = QStringLiteral("the process launcher has stopped");
    {
        std::lock_guard lock(m_mutex);
        if (m_closed)
            refusal = *m_closed;
        else if (!m_stopping) {
            m_jobs.emplace_back([this, options = std::move(options), onOutput = std::move(onOutput),
                                 onStarted = std::move(onStarted)]() mutable {
                QString reason;
                auto child = startHere(options, std::move(onOutput), &reason);
                onStarted(std::move(child), reason);
            });
            // A moved-from std::function has no guaranteed state, so this marks the handler as
            // handed over; one still set is called below, unlocked, on the caller's thread.
            onStarted = nullptr;
        }
    }
    if (onStarted) {
        onStarted(nullptr, refusal);
        return;
    }
    m_wake.notify_all();
}

std::shared_ptr<ChildProcess> ChildProcessLauncher::startHere(const ChildProcess::Options &options,
                                                            ChildProcess::OutputHandler onOutput, QString *error)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_closed) {
            if (error)
                *error = *m_closed;
            return nullptr;
        }
    }
    std::shared_ptr<ChildProcess> shared = ChildProcess::start(options, std::move(onOutput), error);
    if (!shared)
        return nullptr;
    // close() may have run during the launch, when terminateAll() could not see this child.
    // Checking and recording under one lock means the child is either listed in time or killed
    // here.
    std::unique_lock lock(m_mutex);
    if (m_closed) {
        // Closed while it started: it goes as the running ones did.
        const QString reason = *m_closed;
        lock.unlock();
        shared->sendSignal(SIGKILL);
        if (error)
            *error = reason;
        return nullptr;
    }
    std::erase_if(m_children, [](const auto &weak) {
        const auto alive = weak.lock();
        return !alive || !alive->isRunning();
    });
    m_children.push_back(shared);
    return shared;
}

int ChildProcessLauncher::close(const QString &reason, double killAfterSeconds)
{
    {
        std::lock_guard lock(m_mutex);
        // Set before the sweep, so no child is recorded after it; one that startHere() kills is
        // not in the returned count.
        m_closed = reason;
    }
    return terminateAll(killAfterSeconds);
}

bool ChildProcessLauncher::isClosed() const
{
    std::lock_guard lock(m_mutex);
    return m_closed.has_value();
}

int ChildProcessLauncher::terminateAll(double killAfterSeconds)
{
    // Strong references keep the children alive while terminate() runs unlocked. With three
    // recorded and one exited, the result is 2.
    std::vector<std::shared_ptr<ChildProcess>> running;
    {
        std::lock_guard lock(m_mutex);
        for (const auto &weak : m_children)
            if (auto child = weak.lock(); child && child->isRunning())
                running.push_back(std::move(child));
        m_children.clear();
    }
    for (const auto &child : running)
        child->terminate(killAfterSeconds);
    return static_cast<int>(running.size());
}

} // namespace ferrick::platform
