/*
 * Reduces the Codex and Claude states to one figure for the tray and keeps it current on a timer.
 * make() is a plain function of the two states and the time: it gathers the windows still running,
 * picks one and words it. The watcher asks its readers away from the main thread, passes their
 * answers to make() on the main thread, stores both texts and then calls the listener. The active
 * flag gates each step, so nothing is published after stop().
 */
#include "FerrickLimits/StatusBarLimits.h"

#include "FerrickLimits/LimitsFormatter.h"

#include <cmath>
#include <vector>

namespace ferrick::limits {

namespace StatusBarLimitsPresentation {

namespace {

// One running window in a form common to both providers, so that they can be compared directly.
struct Candidate {
    QString providerName;
    double usedPercent = 0;
    qint64 windowMinutes = 0;
    double resetsAt = 0;
    double measuredAt = 0;
};

/// The most used; on equal use the shorter window; on a full tie the earlier.
const Candidate *pick(const std::vector<Candidate> &candidates)
{
    // With 60 % used in both a 300-minute and a 10080-minute window, the 300-minute one wins. The
    // strict comparisons keep the earlier entry on a full tie. The result points into the vector,
    // which must stay unchanged while it is used.
    const Candidate *best = nullptr;
    for (const Candidate &c : candidates) {
        if (!best || c.usedPercent > best->usedPercent
            || (c.usedPercent == best->usedPercent && c.windowMinutes < best->windowMinutes))
            best = &c;
    }
    return best;
}

} // namespace

std::optional<StatusBarLimitsReading> make(const CodexLimitsState &codex, const ClaudeStatuslineState &statusline,
                                           double now, const QTimeZone &timeZone)
{
    // Both must be absent to hide the figure; if just one is, the other is still shown, or "--"
    // when it has no running window.
    if (std::holds_alternative<LimitsNotInstalled>(codex) && std::holds_alternative<LimitsNotConfigured>(statusline))
        return std::nullopt;
    std::vector<Candidate> candidates;
    const auto offer = [&](const QString &name, double percent, qint64 minutes, double resetsAt, double measuredAt) {
        // A window whose reset time has come, even exactly now, is left out: its percentage
        // belongs to a period that is over.
        if (resetsAt > now)
            candidates.push_back({name, percent, minutes, resetsAt, measuredAt});
    };
    if (const auto snapshot = availableSnapshot<CodexLimitsSnapshot>(codex)) {
        for (const auto &window : {snapshot->primary, snapshot->secondary}) {
            if (window)
                offer(QStringLiteral("Codex"), window->usedPercent, window->windowMinutes, window->resetsAt,
                      snapshot->measuredAt);
        }
    }
    if (const auto snapshot = availableSnapshot<ClaudeStatuslineSnapshot>(statusline)) {
        // The snapshot's windows are offered with fixed lengths in minutes: 5 × 60 = 300, and 7 ×
        // 24 × 60 = 10080 below.
        if (snapshot->fiveHour)
            offer(QStringLiteral("Claude"), snapshot->fiveHour->usedPercentage, 300, snapshot->fiveHour->resetsAt,
                  snapshot->measuredAt);
        if (snapshot->sevenDay)
            offer(QStringLiteral("Claude"), snapshot->sevenDay->usedPercentage, 10080, snapshot->sevenDay->resetsAt,
                  snapshot->measuredAt);
    }
    const Candidate *chosen = pick(candidates);
    if (!chosen)
        return StatusBarLimitsReading{QStringLiteral("--"),
                                      QStringLiteral("No usage data available \u2014 this is not a malfunction")};
    const QString percent = LimitsFormatter::percentText(chosen->usedPercent);
    // Compares the rounded value, so 79.5 already gets the mark and 79.4 does not. An infinite
    // value gets none.
    const bool warns = std::isfinite(chosen->usedPercent) && std::round(chosen->usedPercent) >= 80;
    StatusBarLimitsReading reading;
    reading.displayText = percent + QLatin1Char('%') + (warns ? QStringLiteral("!") : QString());
    // The spoken label leaves out the warning mark and names the provider instead, which the short
    // text does not show.
    reading.accessibilityLabel = chosen->providerName + QStringLiteral(", ") + percent + QStringLiteral("% used");
    if (const auto out = LimitsFormatter::runOut(chosen->windowMinutes, chosen->usedPercent, chosen->resetsAt,
                                                 chosen->measuredAt, now))
        reading.accessibilityLabel += QStringLiteral(", runs out at ") + LimitsFormatter::runOutStamp(*out, now, timeZone);
    return reading;
}

} // namespace StatusBarLimitsPresentation

StatusBarLimitsWatcher::StatusBarLimitsWatcher(std::unique_ptr<CodexLimitsReading> codexReader,
                                               std::unique_ptr<ClaudeStatuslineReading> statuslineReader,
                                               double cadence, platform::MainQueue &queue,
                                               platform::ReadRunning &reads, std::function<double()> now,
                                               QTimeZone timeZone)
    : m_readers(std::make_shared<Readers>(Readers{std::move(codexReader), std::move(statuslineReader)}))
    , m_cadence(cadence)
    , m_queue(queue)
    , m_now(std::move(now))
    , m_timeZone(std::move(timeZone))
    , m_reads(reads, queue)
{
}

StatusBarLimitsWatcher::~StatusBarLimitsWatcher() = default;

void StatusBarLimitsWatcher::start()
{
    if (m_active)
        return;
    m_active = true;
    // The first read is asked for right away, so the text does not have to wait for a whole
    // cadence.
    refresh(m_now());
    scheduleTick();
}

void StatusBarLimitsWatcher::scheduleTick()
{
    // Each task fires once and arms the next, so a single task is pending at a time. It captures
    // the watcher itself; m_tick holds its handle, which stop() resets.
    m_tick = platform::schedule(m_queue, m_cadence, [this] {
        if (!m_active)
            return;
        refresh(m_now());
        scheduleTick();
    });
}

void StatusBarLimitsWatcher::refresh(double now)
{
    if (!m_active)
        return;
    using Answer = std::pair<CodexLimitsState, ClaudeStatuslineState>;
    // The read job copies the shared pointer and not `this`, because it may still be running when
    // the watcher is gone.
    m_reads.read<Answer>([readers = m_readers] { return Answer{readers->codex->latest(), readers->statusline->latest()}; },
                         [this, now](Answer answer) {
                             // The watcher may have been stopped between the request and this
                             // answer; publishing would bring back texts that stop() cleared.
                             if (!m_active)
                                 return;
                             // `now` is the time given to refresh(), not the time the answer
                             // arrived, so window expiry and run-out are judged by the moment of
                             // asking.
                             const auto reading =
                                 StatusBarLimitsPresentation::make(answer.first, answer.second, now, m_timeZone);
                             m_text = reading ? std::optional(reading->displayText) : std::nullopt;
                             m_accessibilityLabel = reading ? std::optional(reading->accessibilityLabel) : std::nullopt;
                             if (m_onChanged)
                                 m_onChanged();
                         });
}

void StatusBarLimitsWatcher::stop()
{
    // Cleared first, since both the tick and the answer callback test it. The readers are kept, so
    // start() can be called again.
    m_active = false;
    m_tick.reset();
    m_reads.cancel();
    m_text.reset();
    m_accessibilityLabel.reset();
}

} // namespace ferrick::limits
