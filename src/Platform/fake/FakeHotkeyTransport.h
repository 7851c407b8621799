#pragma once

#include "Platform/HotkeyEventTransport.h"

#include <mutex>
#include <optional>

namespace ferrick::platform {

/// A transport driven by the test: send() hands an event to the stored handler
/// (on the calling thread) and returns its answer; interrupt() reports an
/// interrupted stream. Records starts, stops and the chords it was given.
class FakeHotkeyTransport final : public HotkeyEventTransport
{
public:
    FakeHotkeyTransport() = default;

    bool start(Handler handler, Interrupted interrupted) override;
    void stop() override;
    std::vector<core::HotkeyKeyEvent> stopHandingOver() override;
    void setClaimedChords(std::vector<core::HotkeyChord> chords) override;

    /// Whether the next start() succeeds (true by default).
    void setCanStart(bool canStart);

    /// The handler's answer; nothing when the transport is not running.
    std::optional<core::HotkeyDisposition> send(const core::HotkeyKeyEvent &event);
    /// Events the transport has seen and not yet given to the handler (as a
    /// transport that queues events does): stopHandingOver() returns them,
    /// stop() drops them.
    void queueUnhanded(const core::HotkeyKeyEvent &event);
    /// Runs inside stopHandingOver(), before the events are handed back (what
    /// another transport's thread may do meanwhile).
    void setDuringHandOver(std::function<void()> action);
    /// Calls the interrupted function if the transport runs.
    void interrupt();

    bool isRunning() const;
    int startCount() const;
    int stopCount() const;
    std::vector<core::HotkeyChord> claimedChords() const;
    /// How many times the chords to take were handed over (each one a fresh
    /// set of key grabs for a transport that grabs).
    int claimCount() const;

private:
    mutable std::mutex m_lock;
    Handler m_handler;
    Interrupted m_interrupted;
    std::vector<core::HotkeyChord> m_chords;
    std::vector<core::HotkeyKeyEvent> m_unhanded;
    std::function<void()> m_duringHandOver;
    bool m_canStart = true;
    bool m_running = false;
    int m_startCount = 0;
    int m_stopCount = 0;
    int m_claimCount = 0;
};

} // namespace ferrick::platform
