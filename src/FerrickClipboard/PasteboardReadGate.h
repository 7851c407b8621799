#pragma once

#include <mutex>
#include <type_traits>

namespace ferrick::clipboard {

/// Lets one background read of the clipboard run at a time across the
/// process (capture, dictation snapshot, text check). Not re-entrant.
class PasteboardReadGate
{
public:
    PasteboardReadGate() = default;
    PasteboardReadGate(const PasteboardReadGate &) = delete;
    PasteboardReadGate &operator=(const PasteboardReadGate &) = delete;

    /// The process-wide gate.
    static PasteboardReadGate &shared();

    /// Runs `body` while holding the gate and returns its result.
    template<typename F>
    std::invoke_result_t<F &> withLock(F &&body)
    {
        std::lock_guard guard(m_lock);
        Held held(*this);
        return body();
    }

    bool isHeld() const;
    long long acquisitions() const;

private:
    struct Held {
        explicit Held(PasteboardReadGate &gate);
        ~Held();
        PasteboardReadGate &gate;
    };

    std::mutex m_lock;
    mutable std::mutex m_stateLock;
    bool m_held = false;
    long long m_entryCount = 0;
};

} // namespace ferrick::clipboard
