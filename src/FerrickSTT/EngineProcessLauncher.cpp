#include "FerrickSTT/EngineProcessLauncher.h"

#include <future>

namespace ferrick::stt {

EngineProcessLauncher &EngineProcessLauncher::shared()
{
    static EngineProcessLauncher launcher;
    return launcher;
}

EngineProcessLauncher::EngineProcessLauncher()
    : m_thread([this] { loop(); })
{
}

EngineProcessLauncher::~EngineProcessLauncher()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void EngineProcessLauncher::loop()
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

std::shared_ptr<platform::ChildProcess> EngineProcessLauncher::start(platform::ChildProcess::Options options,
                                                                     platform::ChildProcess::OutputHandler onOutput,
                                                                     QString *error)
{
    options.killWhenParentDies = true;
    std::packaged_task<std::pair<std::unique_ptr<platform::ChildProcess>, QString>()> task(
        [&options, &onOutput] {
            QString reason;
            auto child = platform::ChildProcess::start(options, std::move(onOutput), &reason);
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
    std::shared_ptr<platform::ChildProcess> shared(std::move(child));
    std::lock_guard lock(m_mutex);
    std::erase_if(m_children, [](const auto &weak) {
        const auto alive = weak.lock();
        return !alive || !alive->isRunning();
    });
    m_children.push_back(shared);
    return shared;
}

int EngineProcessLauncher::terminateAll(double killAfterSeconds)
{
    std::vector<std::shared_ptr<platform::ChildProcess>> running;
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

} // namespace ferrick::stt
