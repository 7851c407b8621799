#pragma once

#include <memory>
#include <mutex>

namespace ferrick::stt {

/// Counts clean-up time-outs in a row. Three in a row open it for good: the
/// clean-up is then skipped until the process ends. A completed model call
/// resets the count only while it is closed. Thread-safe; shared by runs.
class CleanupBreaker
{
public:
    static constexpr int limit = 3;

    /// The one breaker of this process, shared by dictation and file transcription.
    static const std::shared_ptr<CleanupBreaker> &appSession();

    bool isOpen() const;
    int timeoutsInARow() const;
    void recordTimeout();
    void recordCompletion();

private:
    mutable std::mutex m_mutex;
    int m_timeoutsInARow = 0;
};

} // namespace ferrick::stt
