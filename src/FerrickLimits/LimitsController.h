#pragma once

#include "FerrickCoreTypes/Signal.h"
#include "FerrickLimits/LimitsReading.h"
#include "FerrickLimits/LimitsThresholdAlerts.h"
#include "Platform/LatestReads.h"
#include "Platform/MainQueue.h"

#include <QString>
#include <QTimeZone>

#include <functional>
#include <memory>
#include <optional>

namespace ferrick::platform {
class DefaultsStore;
}

namespace ferrick::limits {

/// The hub footer's poller of the usage readers. While started it reads the
/// four readers every 2 s, keeps the last good Codex and transcript readings
/// over readings without data, publishes the four states and one compact line
/// per provider, and, when the person asked for it, notifies once per usage
/// window crossing 80 % and 100 %. The application keeps one for the process,
/// so what was notified is remembered across openings of the hub. The two
/// switches follow their defaults keys. Main thread only, except the readers:
/// they read files, so they are asked on the read runner and the readings
/// come back through the main queue, in order, a poll asked later
/// superseding one not yet made; readings of a poll asked before a stop are
/// dropped.
class LimitsController
{
public:
    static inline const QString claudePlanUsageEnabledKey = QStringLiteral("ferrick.limits.claudePlanUsageEnabled");
    static inline const QString thresholdNotificationsEnabledKey = ThresholdNotificationsPreference::key;
    static constexpr double cadence = 2.0;

    struct Readers {
        std::unique_ptr<CodexLimitsReading> codex;
        std::unique_ptr<ClaudeUsageReading> claude;
        /// May be null: the statusline counts as not configured.
        std::unique_ptr<ClaudeStatuslineReading> statusline;
        /// May be null: plan usage counts as not installed.
        std::unique_ptr<ClaudePlanUsageReading> planUsage;
    };

    LimitsController(Readers readers, std::shared_ptr<LimitsNotificationSending> notifier,
                     platform::DefaultsStore &defaults, QTimeZone timeZone, platform::MainQueue &queue,
                     platform::ReadRunning &reads, std::function<double()> now);
    ~LimitsController();
    LimitsController(const LimitsController &) = delete;
    LimitsController &operator=(const LimitsController &) = delete;

    /// Begins polling: tells the Codex reader, refreshes at once, then every
    /// 2 s. Does nothing while started.
    void start();
    /// One poll: the readers are asked on the read runner and what they
    /// answer is published when it comes back. Does nothing while stopped.
    void refresh();
    /// Ends polling and clears every reading (what was notified stays).
    void stop();
    bool isActive() const { return m_active; }

    void setClaudePlanUsageEnabled(bool enabled);
    bool isClaudePlanUsageEnabled() const { return m_planUsageEnabled; }
    bool isThresholdNotificationsEnabled() const { return m_thresholdNotificationsEnabled; }

    const std::optional<QString> &codexLine() const { return m_codexLine; }
    const std::optional<QString> &codexSpokenLine() const { return m_codexSpokenLine; }
    const std::optional<QString> &claudeLine() const { return m_claudeLine; }
    const std::optional<QString> &claudeSpokenLine() const { return m_claudeSpokenLine; }
    const std::optional<CodexLimitsState> &codexState() const { return m_codexState; }
    const std::optional<ClaudeUsageState> &claudeUsageState() const { return m_claudeUsageState; }
    const ClaudeStatuslineState &claudeStatuslineState() const { return m_statuslineState; }
    const ClaudePlanUsageState &claudePlanUsageState() const { return m_planUsageState; }

    /// After a refresh or stop that changed anything published.
    core::Signal<> changed;

private:
    struct Published;
    struct Readings;
    Published published() const;
    void apply(const Readings &readings);
    void publishIfChanged(const Published &before);
    void clearReadings();
    void scheduleTick();
    void checkThresholdAlerts(const CodexLimitsState &codex, const ClaudeStatuslineState &statusline,
                              const ClaudePlanUsageState &planUsage);
    void notifyIfCrossed(const QString &channel, const QString &label, double percent);

    /// Shared with the reads under way, which may end after the controller.
    std::shared_ptr<Readers> m_readers;
    std::shared_ptr<LimitsNotificationSending> m_notifier;
    platform::DefaultsStore &m_defaults;
    QTimeZone m_timeZone;
    platform::MainQueue &m_queue;
    std::function<double()> m_now;

    std::optional<QString> m_codexLine;
    std::optional<QString> m_codexSpokenLine;
    std::optional<QString> m_claudeLine;
    std::optional<QString> m_claudeSpokenLine;
    std::optional<CodexLimitsState> m_codexState;
    std::optional<ClaudeUsageState> m_claudeUsageState;
    ClaudeStatuslineState m_statuslineState = LimitsNotConfigured{};
    ClaudePlanUsageState m_planUsageState = LimitsNotInstalled{};
    bool m_planUsageEnabled = false;
    bool m_thresholdNotificationsEnabled = false;

    LimitsThresholdAlertPolicy m_alertPolicy;
    std::optional<CodexLimitsState> m_lastGoodCodex;
    std::optional<ClaudeUsageState> m_lastGoodClaudeUsage;
    bool m_active = false;
    platform::ScheduledTask m_tick;
    platform::LatestReads m_reads;
    core::Subscription m_planUsageKey;
    core::Subscription m_thresholdKey;
};

} // namespace ferrick::limits
