#include "Platform/ChildProcessLauncher.h"

#include <future>

namespace ferrick::platform {

ChildProcessLauncher &ChildProcessLauncher::shared()
{
    static ChildProcessLauncher launcher;
    return launcher;
}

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
        if (m_jobs.empty())
            return;
        auto job = std::move(m_jobs.front());
        m_jobs.pop_front();
        lock.unlock();
        job();
        lock.lock();
    }
}

std::shared_ptr<ChildProcess> ChildProcessLauncher::start(ChildProcess::Options options,
                                                        ChildProcess::OutputHandler onOutput, QString *error)
{
    options.killWhenParentDies = true;
    std::packaged_task<std::pair<std::unique_ptr<ChildProcess>, QString>()> task(
        [&options, &onOutput] {
            QString reason;
            auto child = ChildProcess::start(options, std::move(onOutput), &reason);
            return std::make_pair(std::move(child), reason);
        });
    auto result = task.get_future();
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping) {
            if (error)
                *error = QStringLiteral("the process launcher has stopped");
            return nullptr;
        }
        m_jobs.emplace_back([&task] { task(); });
    }
    m_wake.notify_all();
    auto [child, reason] = result.get();
    if (!child) {
        if (error)
            *error = reason;
        return nullptr;
    }
    std::shared_ptr<ChildProcess> shared(std::move(child));
    std::lock_guard lock(m_mutex);
    std::erase_if(m_children, [](const auto &weak) {
        const auto alive = weak.lock();
        return !alive || !alive->isRunning();
    });
    m_children.push_back(shared);
    return shared;
}

int ChildProcessLauncher::terminateAll(double killAfterSeconds)
{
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
