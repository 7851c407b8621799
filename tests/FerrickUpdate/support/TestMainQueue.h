#pragma once

#include "Platform/MainQueue.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>

namespace ferrick::update::testsupport {

/// A main queue the test drives: posted tasks wait until runUntil() runs
/// them; delayed tasks (the engine's schedule) never run, their delays are
/// kept in `delays` while not cancelled.
class TestMainQueue final : public platform::MainQueue
{
public:
    void post(std::function<void()> task) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_tasks.push_back(std::move(task));
        }
        m_wake.notify_all();
    }
    TaskId postAfter(double seconds, std::function<void()>) override
    {
        std::lock_guard lock(m_mutex);
        const TaskId id = ++m_nextId;
        delays[id] = seconds;
        return id;
    }
    void cancel(TaskId id) override
    {
        std::lock_guard lock(m_mutex);
        delays.erase(id);
    }

    /// The delayed tasks waiting, by id. Read on the test's thread only.
    std::map<TaskId, double> delays;

    /// Runs posted tasks until `done` holds or 60 s pass; returns `done()`.
    bool runUntil(const std::function<bool()> &done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done()) {
            std::function<void()> task;
            {
                std::unique_lock lock(m_mutex);
                if (!m_wake.wait_until(lock, deadline, [this] { return !m_tasks.empty(); }))
                    return done();
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
            }
            task();
        }
        return true;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    std::atomic<TaskId> m_nextId{0};
};

} // namespace ferrick::update::testsupport
