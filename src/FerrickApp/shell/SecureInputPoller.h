#pragma once

#include "FerrickApp/shell/ShortcutProbes.h"
#include "FerrickCore/SecureEventInputEdgeDetector.h"
#include "Platform/MainQueue.h"

#include <QString>

#include <functional>
#include <optional>

namespace ferrick::app {

/// Watches whether Secure Input stops the global shortcuts and, the moment it
/// turns on, flashes one notice for 5 s: the clipboard shortcut's ("Clipboard
/// history is paused — …") while that shortcut exists, else the broad one
/// naming the front application. One notice per episode; one that is on at
/// the first look (1.5 s after the start) counts as turning on. A probe that
/// tells of its changes is looked at on each change and otherwise left alone,
/// so an idle desktop never wakes the main thread for it; one that cannot
/// tell is looked at every 1.5 s. Main thread only.
class SecureInputPoller final
{
public:
    static constexpr double pollSeconds = 1.5;
    static constexpr double noticeSeconds = 5;

    struct Inputs {
        platform::MainQueue &mainQueue;
        ShortcutProbes probes;
        /// Whether the clipboard shortcut exists now; empty: never.
        std::function<bool()> hasClipboardShortcut;
        /// Shows the notice in the notch for the given seconds.
        std::function<void(const QString &text, double seconds)> flash;
    };

    explicit SecureInputPoller(Inputs inputs);
    SecureInputPoller(const SecureInputPoller &) = delete;
    SecureInputPoller &operator=(const SecureInputPoller &) = delete;

    /// Starts the repeating look; a running poller stays as it is.
    void start();
    void stop();
    bool isRunning() const { return m_task.isScheduled() || m_changes.isActive(); }

    /// One look: the notice it flashed, if any.
    std::optional<QString> tick();

private:
    void schedule();

    Inputs m_in;
    core::SecureEventInputEdgeDetector m_edges;
    platform::ScheduledTask m_task;
    core::Subscription m_changes;
};

} // namespace ferrick::app
