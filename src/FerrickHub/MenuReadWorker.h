#pragma once

#include "FerrickHub/MenuItemPresser.h"
#include "FerrickHub/MenuReadResult.h"

#include "Platform/SerialQueue.h"

#include <atomic>
#include <functional>
#include <memory>

namespace ferrick::platform {
class MainQueue;
class MenuAXSource;
} // namespace ferrick::platform

namespace ferrick::hub {

/// Stops a read that was asked for: the walk ends at the next node and its
/// result is never delivered. Thread-safe.
class MenuReadCancellation
{
public:
    void cancel() { m_cancelled.store(true); }
    bool isCancelled() const { return m_cancelled.load(); }

private:
    std::atomic<bool> m_cancelled{false};
};

/// Runs menu walks and presses on its own serial queue ("ondrel.menu-reader"),
/// one at a time in the order asked, and hands each result to the main
/// queue. The destructor lets the queued work finish (a cancelled walk ends
/// at its next node) and joins the queue's thread.
class MenuReadWorker final
{
public:
    /// `mainQueue` must outlive the worker.
    explicit MenuReadWorker(platform::MainQueue &mainQueue);
    ~MenuReadWorker();
    MenuReadWorker(const MenuReadWorker &) = delete;
    MenuReadWorker &operator=(const MenuReadWorker &) = delete;

    /// Walks `source`; `done` runs on the main queue with the result unless
    /// the returned cancellation was cancelled first.
    std::shared_ptr<MenuReadCancellation> read(std::shared_ptr<platform::MenuAXSource> source, MenuReadLimits limits,
                                               std::function<double()> now,
                                               std::function<void(MenuReadResult)> done);
    /// Presses `entry` through `source`; `done` runs on the main queue.
    void press(std::shared_ptr<platform::MenuAXSource> source, MenuItemEntry entry,
               std::function<void(MenuPressOutcome)> done);
    /// Runs other blocking work on the same queue.
    void run(std::function<void()> task);

private:
    platform::MainQueue &m_mainQueue;
    platform::SerialQueue m_queue;
};

} // namespace ferrick::hub
