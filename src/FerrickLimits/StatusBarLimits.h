#pragma once

#include "FerrickLimits/LimitsReading.h"
#include "Platform/LatestReads.h"
#include "Platform/MainQueue.h"

#include <QString>
#include <QTimeZone>

#include <functional>
#include <memory>
#include <optional>

namespace ferrick::limits {

/// The short figure of the tray and its spoken label.
struct StatusBarLimitsReading {
    QString displayText;
    QString accessibilityLabel;
    bool operator==(const StatusBarLimitsReading &) const = default;
};

namespace StatusBarLimitsPresentation {

/// The most used running window of Codex and the Claude statusline ("85%!"
/// from 80 % on, with a run-out time in the label when the rate so far
/// reaches 100 % before the reset); "--" when no window runs; none when
/// Codex is not installed and the statusline not connected.
std::optional<StatusBarLimitsReading> make(const CodexLimitsState &codex, const ClaudeStatuslineState &statusline,
                                           double now, const QTimeZone &timeZone);

} // namespace StatusBarLimitsPresentation

/// Re-reads Codex and the Claude statusline on a cadence of its own (readers
/// of its own) and publishes the tray's text. Main thread only, except the
/// readers: they read files, so they are asked on the read runner and the
/// text follows when their answers come back through the main queue (in
/// order; a refresh asked later supersedes one not yet made).
class StatusBarLimitsWatcher
{
public:
    StatusBarLimitsWatcher(std::unique_ptr<CodexLimitsReading> codexReader,
                           std::unique_ptr<ClaudeStatuslineReading> statuslineReader, double cadence,
                           platform::MainQueue &queue, platform::ReadRunning &reads, std::function<double()> now,
                           QTimeZone timeZone = QTimeZone::systemTimeZone());
    ~StatusBarLimitsWatcher();
    StatusBarLimitsWatcher(const StatusBarLimitsWatcher &) = delete;
    StatusBarLimitsWatcher &operator=(const StatusBarLimitsWatcher &) = delete;

    /// Refreshes at once, then every cadence. Does nothing while started.
    void start();
    /// Reads both readers (on the read runner) and publishes what they
    /// answer, worded for `now`; calls onChanged every time an answer is
    /// published. Does nothing while stopped.
    void refresh(double now);
    /// Stops the timer and clears the texts, without calling onChanged.
    void stop();
    bool isActive() const { return m_active; }

    const std::optional<QString> &text() const { return m_text; }
    const std::optional<QString> &accessibilityLabel() const { return m_accessibilityLabel; }
    void setOnChanged(std::function<void()> onChanged) { m_onChanged = std::move(onChanged); }

private:
    void scheduleTick();

    struct Readers {
        std::unique_ptr<CodexLimitsReading> codex;
        std::unique_ptr<ClaudeStatuslineReading> statusline;
    };
    /// Shared with the reads under way, which may end after the watcher.
    std::shared_ptr<Readers> m_readers;
    double m_cadence;
    platform::MainQueue &m_queue;
    std::function<double()> m_now;
    QTimeZone m_timeZone;
    std::optional<QString> m_text;
    std::optional<QString> m_accessibilityLabel;
    bool m_active = false;
    std::function<void()> m_onChanged;
    platform::ScheduledTask m_tick;
    platform::LatestReads m_reads;
};

} // namespace ferrick::limits
