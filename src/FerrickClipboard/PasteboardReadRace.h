#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace ferrick::clipboard {

/// Hands the first of two competing results (a read and a ceiling) to the
/// waiting side; later offers are ignored. Shared by both competitors through
/// a shared_ptr, so the loser can still offer safely after the winner.
template<typename T>
class PasteboardReadRace
{
public:
    using Continuation = std::function<void(std::optional<T>)>;

    explicit PasteboardReadRace(Continuation continuation)
        : m_continuation(std::move(continuation))
    {
    }

    static std::shared_ptr<PasteboardReadRace> make(Continuation continuation)
    {
        return std::make_shared<PasteboardReadRace>(std::move(continuation));
    }

    /// Safe from any thread; only the first call reaches the continuation.
    void finish(std::optional<T> value)
    {
        Continuation taken;
        {
            std::lock_guard guard(m_lock);
            taken = std::move(m_continuation);
            m_continuation = nullptr;
        }
        if (taken)
            taken(std::move(value));
    }

    bool isFinished() const
    {
        std::lock_guard guard(m_lock);
        return !m_continuation;
    }

private:
    mutable std::mutex m_lock;
    Continuation m_continuation;
};

} // namespace ferrick::clipboard
