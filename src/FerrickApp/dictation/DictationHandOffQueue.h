#pragma once

#include "Platform/MainQueue.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

namespace ferrick::app {

/// Runs the hand-offs of finished dictations one at a time. A hand-off is
/// asynchronous (the clipboard snapshot, the paste, its verification and the
/// clipboard restore all take turns of the main loop); two that overlapped
/// would snapshot each other's text as the person's clipboard and restore the
/// wrong one. Each job is given a `finished` callback; the next job starts
/// only once it is called (a second call does nothing). A job that never
/// finishes is given up after `stallSeconds`, so one lost callback cannot hold
/// every later transcript back. Main thread only.
class DictationHandOffQueue final
{
public:
    using Finished = std::function<void()>;
    using Job = std::function<void(Finished finished)>;

    DictationHandOffQueue(platform::MainQueue &mainQueue, double stallSeconds);
    ~DictationHandOffQueue();
    DictationHandOffQueue(const DictationHandOffQueue &) = delete;
    DictationHandOffQueue &operator=(const DictationHandOffQueue &) = delete;

    /// Runs `job` now when nothing runs, else after the jobs before it.
    void enqueue(Job job);

    bool isBusy() const { return m_running != 0; }
    /// Jobs waiting behind the running one.
    std::size_t waitingCount() const { return m_waiting.size(); }
    /// Called when a job is given up for running too long.
    void setOnStall(std::function<void()> onStall) { m_onStall = std::move(onStall); }

private:
    void startNext();
    void finish(std::uint64_t ticket);

    platform::MainQueue &m_mainQueue;
    double m_stallSeconds;
    std::deque<Job> m_waiting;
    /// The ticket of the running job; 0 when none runs.
    std::uint64_t m_running = 0;
    std::uint64_t m_nextTicket = 1;
    /// startNext() is on the stack: a job that finishes at once leaves the
    /// next start to its loop instead of nesting.
    bool m_starting = false;
    platform::ScheduledTask m_stallTimer;
    std::function<void()> m_onStall;
    std::shared_ptr<DictationHandOffQueue *> m_alive;
};

} // namespace ferrick::app
