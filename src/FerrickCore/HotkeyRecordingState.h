#pragma once

#include <atomic>

namespace ferrick::core {

/// How many shortcut recorders are listening right now. One per process, made
/// by the composition root and handed to every recorder and to every handler
/// of a global shortcut: a handler does nothing while a recorder listens, so a
/// chord pressed to be recorded never also acts (and never closes the page the
/// recorder is on). Recorders change the count on the main thread; the window
/// switcher's keyboard thread reads it for every key, so the count is atomic.
class HotkeyRecordingState final
{
public:
    HotkeyRecordingState() = default;
    HotkeyRecordingState(const HotkeyRecordingState &) = delete;
    HotkeyRecordingState &operator=(const HotkeyRecordingState &) = delete;

    int activeCount() const { return m_activeCount.load(std::memory_order_acquire); }
    bool isRecording() const { return activeCount() > 0; }

    /// A recorder started listening.
    void began() { m_activeCount.fetch_add(1, std::memory_order_acq_rel); }
    /// A recorder stopped listening. False (and nothing changes) when no
    /// recorder was counted: the count never goes below zero.
    bool ended();

private:
    std::atomic<int> m_activeCount{0};
};

} // namespace ferrick::core
