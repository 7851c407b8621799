#pragma once

#include "FerrickLimits/LimitsReading.h"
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
/// of its own) and publishes the tray's text. Main thread only.
class StatusBarLimitsWatcher
{
public:
    StatusBarLimitsWatcher(std::unique_ptr<CodexLimitsReading> codexReader,
                           std::unique_ptr<ClaudeStatuslineReading> statuslineReader, double cadence,
                           platform::MainQueue &queue, std::function<double()> now,
                           QTimeZone timeZone = QTimeZone::systemTimeZone());
    ~StatusBarLimitsWatcher();
    StatusBarLimitsWatcher(const StatusBarLimitsWatcher &) = delete;
    StatusBarLimitsWatcher &operator=(const StatusBarLimitsWatcher &) = delete;

    /// Refreshes at once, then every cadence. Does nothing while started.
    void start();
    /// Reads both readers and publishes; calls onChanged every time. Does
    /// nothing while stopped.
    void refresh(double now);
    /// Stops the timer and clears the texts, without calling onChanged.
    void stop();
    bool isActive() const { return m_active; }

    const std::optional<QString> &text() const { return m_text; }
    const std::optional<QString> &accessibilityLabel() const { return m_accessibilityLabel; }
    void setOnChanged(std::function<void()> onChanged) { m_onChanged = std::move(onChanged); }

private:
    void scheduleTick();

    std::unique_ptr<CodexLimitsReading> m_codexReader;
    std::unique_ptr<ClaudeStatuslineReading> m_statuslineReader;
    double m_cadence;
    platform::MainQueue &m_queue;
    std::function<double()> m_now;
    QTimeZone m_timeZone;
    std::optional<QString> m_text;
    std::optional<QString> m_accessibilityLabel;
    bool m_active = false;
    std::function<void()> m_onChanged;
    platform::ScheduledTask m_tick;
};

} // namespace ferrick::limits
