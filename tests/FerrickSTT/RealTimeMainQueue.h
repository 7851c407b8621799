#pragma once

#include "Platform/MainQueue.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>

namespace ferrick::stt::fakes {

/// The main thread in miniature for tests with real threads and processes:
/// work posted from any thread runs on the test's thread, when due on the
/// steady clock, while the test waits for a condition in runUntil().
class RealTimeMainQueue final : public platform::MainQueue
{
public:
    using Clock = std::chrono::steady_clock;

    void post(std::function<void()> task) override { postAfter(0, std::move(task)); }
    TaskId postAfter(double delaySeconds, std::function<void()> task) override
    {
        std::lock_guard lock(m_mutex);
        const TaskId id = m_nextId++;
        const auto due = Clock::now()
            + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(std::max(0.0, delaySeconds)));
        m_tasks.emplace(std::make_pair(due, id), std::move(task));
        m_wake.notify_all();
        return id;
    }
    void cancel(TaskId id) override
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_tasks.begin(); it != m_tasks.end(); ++it) {
            if (it->first.second == id) {
                m_tasks.erase(it);
                return;
            }
        }
    }

    /// Runs due work until `done` holds or `seconds` pass; true when it holds.
    bool runUntil(const std::function<bool()> &done, double seconds)
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds(int(seconds * 1000));
        for (;;) {
            if (done())
                return true;
            std::function<void()> task;
            {
                std::unique_lock lock(m_mutex);
                const auto next = m_tasks.empty() ? deadline : std::min(deadline, m_tasks.begin()->first.first);
                if (m_tasks.empty() || m_tasks.begin()->first.first > Clock::now()) {
                    // Wakes for new work or the next due time; a short bound
                    // lets `done` be checked again.
                    m_wake.wait_until(lock, std::min(next, Clock::now() + std::chrono::milliseconds(20)));
                    if (Clock::now() >= deadline)
                        return done();
                    continue;
                }
                task = std::move(m_tasks.begin()->second);
                m_tasks.erase(m_tasks.begin());
            }
            task();
        }
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    TaskId m_nextId = 1;
    std::map<std::pair<Clock::time_point, TaskId>, std::function<void()>> m_tasks;
};

} // namespace ferrick::stt::fakes
