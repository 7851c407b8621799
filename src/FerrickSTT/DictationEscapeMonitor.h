#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace ferrick::platform {
class HotkeyEventTransport;
class MainQueue;
} // namespace ferrick::platform

namespace ferrick::stt {

/// Hears the Escape key anywhere while a dictation records, without taking it
/// from anyone: the transport only observes (on X11 a RECORD-only transport,
/// which grabs nothing), every answer is "pass through", and the key still
/// reaches the focused application. `onEscape` runs on the main thread once
/// per press (auto-repeats are ignored). Main thread only.
class DictationEscapeMonitor final
{
public:
    /// The stored key code of Escape.
    static constexpr std::uint16_t escapeKeyCode = 53;

    /// `mainQueue` must outlive the monitor.
    DictationEscapeMonitor(std::unique_ptr<platform::HotkeyEventTransport> transport, platform::MainQueue &mainQueue,
                           std::function<void()> onEscape);
    ~DictationEscapeMonitor();
    DictationEscapeMonitor(const DictationEscapeMonitor &) = delete;
    DictationEscapeMonitor &operator=(const DictationEscapeMonitor &) = delete;

    /// Starts listening; false when the transport cannot start. A second call
    /// while listening does nothing.
    bool install();
    /// Stops listening; no onEscape follows, not even for a press already seen.
    void uninstall();
    bool isInstalled() const { return m_installed; }

private:
    std::unique_ptr<platform::HotkeyEventTransport> m_transport;
    platform::MainQueue &m_mainQueue;
    std::function<void()> m_onEscape;
    bool m_installed = false;
    /// Replaced at each install, so presses seen before an uninstall are dropped.
    std::shared_ptr<DictationEscapeMonitor *> m_self;
};

} // namespace ferrick::stt
