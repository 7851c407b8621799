#pragma once

#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>

namespace ferrick::platform {

/// A named serial queue: one worker thread runs the submitted tasks one at a
/// time in submission order (FIFO across all submitting threads).
///
/// The destructor runs every task already queued (and those they queue), then
/// joins the worker; it must not be called from the queue's own thread.
/// An exception escaping an async() task is logged and the queue goes on; one
/// escaping a sync() task is rethrown to the sync() caller.
class SerialQueue final
{
public:
    /// `name` names the worker thread (its first 15 bytes, as Linux allows).
    explicit SerialQueue(QString name);
    ~SerialQueue();
    SerialQueue(const SerialQueue &) = delete;
    SerialQueue &operator=(const SerialQueue &) = delete;

    const QString &name() const { return m_name; }

    /// Queues `task` and returns at once. Safe from any thread, the queue's own included.
    void async(std::function<void()> task);

    /// Queues `fn`, waits until it has run and returns its result.
    /// Calling sync() from a task of this same queue would wait for itself for
    /// ever: it is a programming error and ends the process with qFatal.
    template <typename F>
    std::invoke_result_t<F &> sync(F &&fn)
    {
        using Result = std::invoke_result_t<F &>;
        if constexpr (std::is_void_v<Result>) {
            runSync([&fn] { fn(); });
        } else {
            std::optional<Result> result;
            runSync([&fn, &result] { result.emplace(fn()); });
            return std::move(*result);
        }
    }

    /// Whether the caller is running on this queue's worker thread.
    bool isCurrent() const;

private:
    void runSync(const std::function<void()> &task);
    void run();

    QString m_name;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks; // guarded by m_mutex
    bool m_stopping = false;                    // guarded by m_mutex
    std::thread m_thread;                       // last: started once the rest exists
};

} // namespace ferrick::platform
