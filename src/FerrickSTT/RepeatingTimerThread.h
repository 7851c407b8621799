#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace ferrick::stt {

/// Calls a function every interval on a thread of its own until stopped; the
/// destructor stops and joins it. The function must not block for long.
class RepeatingTimerThread
{
public:
    RepeatingTimerThread(double intervalSeconds, std::function<void()> tick);
    ~RepeatingTimerThread();
    RepeatingTimerThread(const RepeatingTimerThread &) = delete;
    RepeatingTimerThread &operator=(const RepeatingTimerThread &) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace ferrick::stt
