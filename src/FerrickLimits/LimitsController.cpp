/*
 * Polls the usage readers at a fixed cadence and turns their states into display lines, spoken
 * lines and threshold notifications. start() launches a chain of ticks; each calls refresh(),
 * which reads on the read runner and passes the results to apply(). There they are merged with the
 * last good states, formatted and compared with what was published before, so `changed` fires only
 * on a difference. stop() breaks the chain and clears the readings, and m_active guards the steps
 * in between.
 */
#include "FerrickLimits/LimitsController.h"

#include "FerrickLimits/LimitsFormatter.h"
#include "Platform/DefaultsStore.h"

namespace ferrick::limits {

namespace {

/// A source that once gave figures keeps them over later readings without
/// data; it is forgotten only when the source says it is not installed.
template<typename Snapshot, typename State>
State retained(const State &fresh, std::optional<State> &lastGood)
{
    // Successive readings of 40%, no data, not installed, no data give 40%, 40%, not installed, no
    // data: the third one drops the stored figure, so the fourth has nothing to fall back on.
    if (std::holds_alternative<LimitsAvailable<Snapshot>>(fresh)) {
        lastGood = fresh;
        return fresh;
    }
    if (std::holds_alternative<LimitsNoData>(fresh))
        return lastGood ? *lastGood : fresh;
    lastGood.reset();
    return fresh;
}

} // namespace

/// What one poll read, on the read runner.
struct LimitsController::Readings {
    CodexLimitsState codex;
    ClaudeUsageState claude;
    ClaudeStatuslineState statusline;
    ClaudePlanUsageState planUsage;
};

// What counts as a change. The last good states are not part of it, so altering them alone emits
// nothing.
struct LimitsController::Published {
    std::optional<QString> codexLine, codexSpokenLine, claudeLine, claudeSpokenLine;
    std::optional<CodexLimitsState> codexState;
    std::optional<ClaudeUsageState> claudeUsageState;
    ClaudeStatuslineState statusline;
    ClaudePlanUsageState planUsage;
    bool operator==(const Published &) const = default;
};

// The readers go into a shared pointer so that work on the read runner can hold them without
// touching the controller. A null notifier is replaced by one that does nothing, so later code
// calls it unchecked.
LimitsController::LimitsController(Readers readers, std::shared_ptr<LimitsNotificationSending> notifier,
                                   platform::DefaultsStore &defaults, QTimeZone timeZone, platform::MainQueue &queue,
                                   platform::ReadRunning &reads, std::function<double()> now)
    : m_readers(std::make_shared<Readers>(std::move(readers)))
    , m_notifier(notifier ? std::move(notifier) : std::make_shared<NullLimitsNotificationSender>())
    , m_defaults(defaults)
    , m_timeZone(std::move(timeZone))
    , m_queue(queue)
    , m_now(std::move(now))
    , m_reads(reads, queue)
{
    // A key that was never written counts as off.
    m_planUsageEnabled = m_defaults.boolValue(claudePlanUsageEnabledKey).value_or(false);
    m_thresholdNotificationsEnabled = m_defaults.boolValue(thresholdNotificationsEnabledKey).value_or(false);
    // The settings page writes the keys; a running controller follows them.
    m_planUsageKey = m_defaults.observe(claudePlanUsageEnabledKey, [this] {
        m_planUsageEnabled = m_defaults.boolValue(claudePlanUsageEnabledKey).value_or(false);
    });
    m_thresholdKey = m_defaults.observe(thresholdNotificationsEnabledKey, [this] {
        m_thresholdNotificationsEnabled = m_defaults.boolValue(thresholdNotificationsEnabledKey).value_or(false);
    });
}

LimitsController::~LimitsController() = default;

void LimitsController::start()
{
    // A second start() would otherwise begin a second chain and note another interaction.
    if (m_active)
        return;
    m_active = true;
    // Before the first poll's reads, on the same runner.
    m_reads.run([readers = m_readers] { readers->codex->watchingDidBegin(); });
    refresh();
    scheduleTick();
}

void LimitsController::scheduleTick()
{
    // Each tick is a single shot that sets the next one, so dropping m_tick or clearing m_active
    // ends the chain.
    m_tick = platform::schedule(m_queue, cadence, [this] {
        if (!m_active)
            return;
        refresh();
        scheduleTick();
    });
}

void LimitsController::refresh()
{
    if (!m_active)
        return;
    // Copied here so the lambda on the read runner does not read a member that the settings
    // observer may change meanwhile.
    const bool planUsage = m_planUsageEnabled;
    m_reads.read<Readings>(
        [readers = m_readers, planUsage] {
            // The readers are asked one after another, in this order. The Codex and Claude readers
            // must be set; the other two may be null. With plan usage switched off its reader is
            // not asked at all and the state is "not installed".
            Readings readings{readers->codex->latest(), readers->claude->latest(),
                              readers->statusline ? readers->statusline->latest()
                                                  : ClaudeStatuslineState(LimitsNotConfigured{}),
                              planUsage && readers->planUsage ? readers->planUsage->latest()
                                                              : ClaudePlanUsageState(LimitsNotInstalled{})};
            return readings;
        },
        [this](Readings readings) { apply(readings); });
}

void LimitsController::apply(const Readings &readings)
{
    if (!m_active)
        return;
    // Must be taken before the first member is assigned, as publishIfChanged() compares against
    // it.
    const Published before = published();

    const CodexLimitsState codex = retained<CodexLimitsSnapshot>(readings.codex, m_lastGoodCodex);
    m_codexState = codex;
    const auto codexLine = LimitsFormatter::codex(codex, m_timeZone, m_now());
    m_codexLine = codexLine ? std::optional(codexLine->visible()) : std::nullopt;
    m_codexSpokenLine = codexLine ? std::optional(codexLine->spoken) : std::nullopt;

    const ClaudeUsageState usage = retained<ClaudeUsageSnapshot>(readings.claude, m_lastGoodClaudeUsage);
    m_claudeUsageState = usage;
    // Statusline and plan usage are taken as read: unlike the two above, they lose their figures
    // as soon as a reading has none.
    m_statuslineState = readings.statusline;
    m_planUsageState = readings.planUsage;
    const auto claudeLine = LimitsFormatter::claude(usage, m_statuslineState, m_planUsageState, m_timeZone, m_now());
    m_claudeLine = claudeLine ? std::optional(claudeLine->visible()) : std::nullopt;
    m_claudeSpokenLine = claudeLine ? std::optional(claudeLine->spoken) : std::nullopt;

    // Gets the retained Codex state, so a poll without data checks the last known percentages
    // again. The check does not depend on whether anything published has changed.
    if (m_thresholdNotificationsEnabled)
        checkThresholdAlerts(codex, m_statuslineState, m_planUsageState);
    publishIfChanged(before);
}

// Cancelling is needed besides clearing m_active: after a quick stop() and start() the flag is
// true again and would let an old reading through apply().
void LimitsController::stop()
{
    m_active = false;
    m_tick.reset();
    // Readings asked before the stop are not published after it.
    m_reads.cancel();
    const Published before = published();
    clearReadings();
    publishIfChanged(before);
}

// Takes effect at the next refresh; none is started here.
void LimitsController::setClaudePlanUsageEnabled(bool enabled)
{
    m_planUsageEnabled = enabled;
    m_defaults.setValue(claudePlanUsageEnabledKey, enabled);
}

LimitsController::Published LimitsController::published() const
{
    // The order must match the members of Published. The first four share one type, so a swap
    // would still compile.
    return {m_codexLine,        m_codexSpokenLine,  m_claudeLine,      m_claudeSpokenLine,
            m_codexState,       m_claudeUsageState, m_statuslineState, m_planUsageState};
}

void LimitsController::publishIfChanged(const Published &before)
{
    if (!(published() == before))
        changed.emit();
}

// Forgets the last good states too, so a later start() cannot show figures from before the stop.
// The alert policy is left as it is.
void LimitsController::clearReadings()
{
    m_codexLine.reset();
    m_codexSpokenLine.reset();
    m_claudeLine.reset();
    m_claudeSpokenLine.reset();
    m_codexState.reset();
    m_claudeUsageState.reset();
    m_statuslineState = LimitsNotConfigured{};
    m_planUsageState = LimitsNotInstalled{};
    m_lastGoodCodex.reset();
    m_lastGoodClaudeUsage.reset();
}

void LimitsController::checkThresholdAlerts(const CodexLimitsState &codex, const ClaudeStatuslineState &statusline,
                                            const ClaudePlanUsageState &planUsage)
{
    // The Codex windows are named by their place, not their length.
    if (const auto snapshot = availableSnapshot<CodexLimitsSnapshot>(codex)) {
        if (snapshot->primary)
            notifyIfCrossed(QStringLiteral("codex.primary"), QStringLiteral("Codex 5-hour limit"),
                            snapshot->primary->usedPercent);
        if (snapshot->secondary)
            notifyIfCrossed(QStringLiteral("codex.secondary"), QStringLiteral("Codex weekly limit"),
                            snapshot->secondary->usedPercent);
    }
    // Statusline and plan figures use separate channels, so the policy is asked about each source
    // by itself, even for the same kind of limit.
    if (const auto snapshot = availableSnapshot<ClaudeStatuslineSnapshot>(statusline)) {
        if (snapshot->fiveHour)
            notifyIfCrossed(QStringLiteral("claude.statusline.fiveHour"), QStringLiteral("Claude 5-hour limit"),
                            snapshot->fiveHour->usedPercentage);
        if (snapshot->sevenDay)
            notifyIfCrossed(QStringLiteral("claude.statusline.sevenDay"), QStringLiteral("Claude weekly limit"),
                            snapshot->sevenDay->usedPercentage);
    }
    if (const auto snapshot = availableSnapshot<ClaudePlanUsageSnapshot>(planUsage)) {
        // Both plan windows are plain members, not optional ones, so each is checked whenever a
        // snapshot exists.
        notifyIfCrossed(QStringLiteral("claude.plan.fiveHour"), QStringLiteral("Claude plan 5-hour limit"),
                        double(snapshot->fiveHour.usedPercent));
        notifyIfCrossed(QStringLiteral("claude.plan.weekly"), QStringLiteral("Claude plan weekly limit"),
                        double(snapshot->weekly.usedPercent));
    }
}

void LimitsController::notifyIfCrossed(const QString &channel, const QString &label, double percent)
{
    // Sends one message for each threshold the policy returns, naming the threshold and not the
    // measured value: 80 returned for a reading of 83.5 gives "Codex weekly limit: 80% used".
    for (const int threshold : m_alertPolicy.crossings(channel, percent))
        m_notifier->send(QStringLiteral("Ondrel"),
                         label + QStringLiteral(": ") + QString::number(threshold) + QStringLiteral("% used"));
}

} // namespace ferrick::limits
