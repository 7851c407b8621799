/*
 * Lowers the recorder count without letting it drop below zero, even when several threads end at
 * once.
 */
#include "FerrickCore/HotkeyRecordingState.h"

namespace ferrick::core {

bool HotkeyRecordingState::ended()
{
    int current = m_activeCount.load(std::memory_order_acquire);
    while (current > 0) {
        // A failed exchange reloads `current`, so the loop tests the fresh count.
        if (m_activeCount.compare_exchange_weak(current, current - 1, std::memory_order_acq_rel))
            return true;
    }
    return false;
}

} // namespace ferrick::core
