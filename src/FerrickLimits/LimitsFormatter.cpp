/*
 * Turns usage states into short lines of inked segments with a spoken sentence, then picks the
 * line that fits a width. Codex, statusline and plan-usage windows are first converted to one
 * common form, and a single routine builds their lines, with flags that leave out the second
 * window or the reset clause. Token counts and no-data states have builders of their own. The rung
 * functions list these lines from longest to shortest, and the ladder functions measure the
 * visible text with the caller's function and take the first fit. Results depend on the `now` and
 * time zone passed in, so lines meant to be shown together should get the same values.
 */
#include "FerrickLimits/LimitsFormatter.h"

#include <QDateTime>
#include <QLocale>
#include <QStringList>

#include <cmath>
#include <limits>

namespace ferrick::limits {

namespace LimitsFormatter {

namespace {

// The spaces belong to the text, so segments join without padding and the measured width includes
// them.
const QString separator = QStringLiteral(" \u00B7 ");

/// One usage window in the form every source can fill.
struct LineWindow {
    // Not clamped: it can pass 100, and `percentText` copes with a value that is not finite.
    double usedPercent = 0;
    std::optional<double> resetsAt;
    // Without a length `runOut` gives no estimate, and the line falls back to the plain reset
    // time.
    std::optional<qint64> windowMinutes;
};

QDateTime local(double date, const QTimeZone &timeZone)
{
    // Rounds to the nearest millisecond instead of cutting off, so 1.9996 s becomes 2000 ms and
    // not 1999.
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(date * 1000.0)), timeZone);
}

QString formatted(double date, const QTimeZone &timeZone, const QString &format)
{
    // Fixed English names and digits, whatever the person's locale.
    static const QLocale posix(QLocale::English, QLocale::UnitedStates);
    return posix.toString(local(date, timeZone), format);
}

QString clock(double date, const QTimeZone &timeZone)
{
    return formatted(date, timeZone, QStringLiteral("HH:mm"));
}

QString dayLabel(double date, const QTimeZone &timeZone)
{
    return formatted(date, timeZone, QStringLiteral("d MMM"));
}

// Compares calendar days in the given zone, not elapsed hours: a reading from 23:50 seen at 00:10
// is already "yesterday". Any other day, a future one included, gets the dated form.
QString asOfLabel(double measuredAt, const QTimeZone &timeZone, double now)
{
    const QDate day = local(measuredAt, timeZone).date();
    const QDate today = local(now, timeZone).date();
    if (day == today)
        return QStringLiteral("as of ") + clock(measuredAt, timeZone);
    if (day == today.addDays(-1))
        return QStringLiteral("as of yesterday ") + clock(measuredAt, timeZone);
    return QStringLiteral("as of ") + dayLabel(measuredAt, timeZone) + QLatin1Char(' ') + clock(measuredAt, timeZone);
}

// Tests the highest threshold first, on the unrounded figure: 79.6 is shown as 80 but keeps the
// value ink. NaN fails both comparisons and gets the value ink as well.
LimitsInk inkOf(double percent)
{
    if (percent >= 100)
        return LimitsInk::critical;
    if (percent >= 80)
        return LimitsInk::warning;
    return LimitsInk::value;
}

// Cuts off after one decimal and drops a zero decimal: 1250 gives "1.2K", 2000000 gives "2M".
// Because it never rounds up, 999999 stays "999.9K" and cannot turn into "1000K".
QString scaledCount(qint64 count)
{
    if (count < 1000)
        return QString::number(count);
    const qint64 divisor = count < 1000000 ? 1000 : 1000000;
    const QString suffix = count < 1000000 ? QStringLiteral("K") : QStringLiteral("M");
    const qint64 whole = count / divisor;
    // Taking the remainder before multiplying keeps the product below ten million, where `count *
    // 10` could overflow for a huge count.
    const qint64 tenth = (count % divisor) * 10 / divisor;
    QString text = QString::number(whole);
    if (tenth >= 1)
        text += QLatin1Char('.') + QString::number(tenth);
    return text + suffix;
}

/// Builds a line piece by piece: the visible segments and the spoken parts.
struct Builder {
    std::vector<LimitsSegment> segments;
    // Filled separately from the segments, so a builder must add to both whatever should be both
    // seen and heard.
    QStringList spoken;

    void add(const QString &text, LimitsInk ink) { segments.push_back({text, ink}); }
    // Adds the separator as a segment of its own, so it keeps the label ink whatever ink the
    // clause has.
    void clause(const QString &text, LimitsInk ink)
    {
        add(separator, LimitsInk::label);
        add(text, ink);
    }
    Line line() const { return {segments, spoken.join(QStringLiteral(", "))}; }
};

// Builds, for example, "Codex · 5h 42% used · 7d 10% · resets 14:00 · as of 12:30". A missing
// window is left out, and without a primary window there is no reset clause either; the as-of
// clause is added in every case. The "5h" and "7d" labels are fixed text, not derived from the
// window's length.
Line windowedLine(const QString &name, const std::optional<LineWindow> &primary,
                  const std::optional<LineWindow> &secondary, double measuredAt, const QTimeZone &timeZone, double now,
                  bool includeSecondary, bool includeReset)
{
    Builder b;
    b.add(name, LimitsInk::value);
    b.spoken << name;
    if (primary) {
        b.add(separator, LimitsInk::label);
        b.add(QStringLiteral("5h "), LimitsInk::value);
        // The figure is a segment apart from its label, so only the number takes the warning or
        // critical ink.
        b.add(percentText(primary->usedPercent) + QLatin1Char('%'), inkOf(primary->usedPercent));
        b.add(QStringLiteral(" used"), LimitsInk::label);
        b.spoken << percentText(primary->usedPercent) + QStringLiteral(" percent for the 5 hour window");
    }
    if (includeSecondary && secondary) {
        b.add(separator, LimitsInk::label);
        b.add(QStringLiteral("7d "), LimitsInk::value);
        b.add(percentText(secondary->usedPercent) + QLatin1Char('%'), inkOf(secondary->usedPercent));
        b.spoken << percentText(secondary->usedPercent) + QStringLiteral(" percent for the week");
    }
    // Worked out whatever `includeReset` says, so the shortest rung is muted too. At exactly the
    // reset time the window still counts as running.
    const bool rolled = primary && primary->resetsAt && now > *primary->resetsAt;
    if (includeReset && primary && primary->resetsAt) {
        const double resetsAt = *primary->resetsAt;
        if (rolled) {
            b.clause(QStringLiteral("window rolled ") + clock(resetsAt, timeZone), LimitsInk::label);
            // Tried only while the window is running; a predicted run-out replaces the reset time,
            // so the line shows one or the other.
            b.spoken << QStringLiteral("window rolled at ") + clock(resetsAt, timeZone);
        } else if (const auto out = runOut(primary->windowMinutes, primary->usedPercent, resetsAt, measuredAt, now)) {
            const QString stamp = runOutStamp(*out, now, timeZone);
            b.clause(QStringLiteral("runs out ") + stamp, LimitsInk::warning);
            b.spoken << QStringLiteral("runs out at ") + stamp;
        } else {
            b.clause(QStringLiteral("resets ") + clock(resetsAt, timeZone), LimitsInk::label);
            b.spoken << QStringLiteral("resets at ") + clock(resetsAt, timeZone);
        }
    }
    const QString asOf = asOfLabel(measuredAt, timeZone, now);
    b.clause(asOf, LimitsInk::label);
    b.spoken << asOf;
    // Must come after the last segment is added, because it overwrites the ink of each one,
    // warnings included. The spoken text is unchanged.
    if (rolled) {
        for (LimitsSegment &segment : b.segments)
            segment.ink = LimitsInk::muted;
    }
    return b.line();
}

Line noDataLine(const QString &name, const std::optional<double> &lastFileAt, const QTimeZone &timeZone)
{
    Builder b;
    b.add(name, LimitsInk::value);
    b.clause(QStringLiteral("no data"), LimitsInk::label);
    b.spoken << name << QStringLiteral("no data");
    if (lastFileAt) {
        const QString lastFile = QStringLiteral("last file ") + dayLabel(*lastFileAt, timeZone);
        b.clause(lastFile, LimitsInk::label);
        b.spoken << lastFile;
    }
    return b.line();
}

std::optional<Line> claudeTokenLine(const ClaudeUsageState &state, const QTimeZone &timeZone, double now,
                                    bool showsCTA, bool includeResetClause)
{
    if (std::holds_alternative<LimitsNotInstalled>(state))
        return std::nullopt;
    if (const auto *noData = std::get_if<LimitsNoData>(&state))
        return noDataLine(QStringLiteral("Claude"), noData->lastFileAt, timeZone);
    // The two returns above leave only the available alternative; `std::get` would throw on
    // another one, so a new alternative in the state needs its own branch before this.
    const ClaudeUsageSnapshot &snapshot = std::get<LimitsAvailable<ClaudeUsageSnapshot>>(state).snapshot;
    Builder b;
    b.add(QStringLiteral("Claude"), LimitsInk::value);
    b.clause(scaledCount(snapshot.tokensUsed) + QStringLiteral(" tokens"), LimitsInk::value);
    // The spoken part gives the exact count, where the visible text has the scaled one.
    b.spoken << QStringLiteral("Claude has used ") + QString::number(snapshot.tokensUsed) + QStringLiteral(" tokens");
    if (includeResetClause && snapshot.isRateLimited && snapshot.resetsAt) {
        b.clause(QStringLiteral("resets ") + clock(*snapshot.resetsAt, timeZone), LimitsInk::label);
        b.spoken << QStringLiteral("resets at ") + clock(*snapshot.resetsAt, timeZone);
    }
    const QString asOf = asOfLabel(snapshot.measuredAt, timeZone, now);
    b.clause(asOf, LimitsInk::label);
    b.spoken << asOf;
    // Added to the visible segments only; the spoken sentence ends with the as-of label.
    if (showsCTA)
        b.clause(QStringLiteral("show percent"), LimitsInk::action);
    return b.line();
}

std::optional<LineWindow> window(const std::optional<CodexLimitsWindow> &w)
{
    if (!w)
        return std::nullopt;
    return LineWindow{w->usedPercent, w->resetsAt, w->windowMinutes};
}

// Statusline windows carry no length, so the caller supplies it in minutes.
std::optional<LineWindow> window(const std::optional<ClaudeStatuslineWindow> &w, qint64 minutes)
{
    if (!w)
        return std::nullopt;
    return LineWindow{w->usedPercentage, w->resetsAt, minutes};
}

// Plan usage has neither reset time nor length, so its lines get no reset or run-out clause and
// are never muted as rolled over.
LineWindow window(const ClaudePlanUsageWindow &w)
{
    return LineWindow{double(w.usedPercent), std::nullopt, std::nullopt};
}

/// The three window rungs: both windows with the reset clause, the first with
/// it, the first alone.
std::vector<Line> windowRungs(const QString &name, const std::optional<LineWindow> &primary,
                              const std::optional<LineWindow> &secondary, double measuredAt,
                              const QTimeZone &timeZone, double now)
{
    // The order matters: `claude` takes the first entry as the compact line, and the ladders stop
    // at the first that fits. Neighbouring rungs can be equal, for instance the last two when
    // there is no reset time.
    return {windowedLine(name, primary, secondary, measuredAt, timeZone, now, true, true),
            windowedLine(name, primary, secondary, measuredAt, timeZone, now, false, true),
            windowedLine(name, primary, secondary, measuredAt, timeZone, now, false, false)};
}

/// The Claude window rungs from plan usage, else from the statusline; empty
/// when neither has figures.
std::vector<Line> claudeWindowRungs(const ClaudeStatuslineState &statusline, const ClaudePlanUsageState &planUsage,
                                    const QTimeZone &timeZone, double now)
{
    const QString name = QStringLiteral("Claude");
    // Plan usage wins whenever it is available; the two measuring times are not compared.
    if (const auto plan = availableSnapshot<ClaudePlanUsageSnapshot>(planUsage))
        return windowRungs(name, window(plan->fiveHour), window(plan->weekly), plan->measuredAt, timeZone, now);
    // 300 minutes are 5 hours and 10080 are 7 days (7 * 24 * 60). Only the primary length reaches
    // the run-out estimate.
    if (const auto line = availableSnapshot<ClaudeStatuslineSnapshot>(statusline))
        return windowRungs(name, window(line->fiveHour, 300), window(line->sevenDay, 10080), line->measuredAt,
                           timeZone, now);
    return {};
}

} // namespace

QString Line::visible() const
{
    QString text;
    for (const LimitsSegment &segment : segments)
        text += segment.text;
    return text;
}

// Excludes NaN and infinities, then out-of-range values, because converting those to `qint64` is
// undefined. The bound 9.2e18 lies just under 2^63, so whatever reaches the cast fits.
QString percentText(double percent)
{
    if (!std::isfinite(percent))
        return QStringLiteral("--");
    const double rounded = std::round(percent);
    constexpr double top = 9.2e18;
    if (rounded >= top)
        return QString::number(std::numeric_limits<qint64>::max());
    if (rounded <= -top)
        return QString::number(std::numeric_limits<qint64>::min());
    return QString::number(qint64(rounded));
}

// Extends the average rate since the window began. With 300 minutes (18000 s), 60 % used and 9000
// s left, 9000 s have elapsed and the other 40 % takes 40 * 9000 / 60 = 6000 s, so it runs out
// 6000 s after the measurement. At 40 % used it would take 13500 s, past the reset, and there is
// no result.
std::optional<double> runOut(std::optional<qint64> windowMinutes, double usedPercent, double resetsAt,
                             double measuredAt, double now)
{
    // The negated range test also rejects NaN, and leaving out 0 avoids a division by zero below.
    if (!windowMinutes || *windowMinutes < 1 || !(usedPercent > 0 && usedPercent < 100) || now > resetsAt)
        return std::nullopt;
    const double window = double(*windowMinutes) * 60;
    const double remaining = resetsAt - measuredAt;
    const double elapsed = window - remaining;
    // Needs at least 3 % of the window behind it, 540 s of a 5 hour window. This also rejects a
    // negative elapsed time, when the reset lies more than a window ahead.
    if (elapsed * 100 < window * 3)
        return std::nullopt;
    const double toFull = (100 - usedPercent) * elapsed / usedPercent;
    // `toFull` is positive here, so a measurement taken at or after the reset fails this test too.
    if (!(toFull < remaining))
        return std::nullopt;
    const double out = measuredAt + toFull;
    // The predicted moment has already passed without a newer reading, so it is not shown.
    if (out < now)
        return std::nullopt;
    return out;
}

QString runOutStamp(double date, double now, const QTimeZone &timeZone)
{
    if (local(date, timeZone).date() == local(now, timeZone).date())
        return clock(date, timeZone);
    return formatted(date, timeZone, QStringLiteral("ddd HH:mm"));
}

std::optional<Line> codex(const CodexLimitsState &state, const QTimeZone &timeZone, double now)
{
    if (std::holds_alternative<LimitsNotInstalled>(state))
        return std::nullopt;
    if (const auto *noData = std::get_if<LimitsNoData>(&state))
        return noDataLine(QStringLiteral("Codex"), noData->lastFileAt, timeZone);
    const CodexLimitsSnapshot &snapshot = std::get<LimitsAvailable<CodexLimitsSnapshot>>(state).snapshot;
    return windowedLine(QStringLiteral("Codex"), window(snapshot.primary), window(snapshot.secondary),
                        snapshot.measuredAt, timeZone, now, true, true);
}

std::optional<Line> claudeTokens(const ClaudeUsageState &usage, const QTimeZone &timeZone, double now)
{
    return claudeTokenLine(usage, timeZone, now, true, true);
}

// The windows come first; token counts are used only when neither window source has figures.
std::optional<Line> claude(const ClaudeUsageState &usage, const ClaudeStatuslineState &statusline,
                           const ClaudePlanUsageState &planUsage, const QTimeZone &timeZone, double now)
{
    const std::vector<Line> windows = claudeWindowRungs(statusline, planUsage, timeZone, now);
    if (!windows.empty())
        return windows.front();
    // A hook file without rate limits counts as connected, so the call to action is left out even
    // though there are no window figures.
    const bool connected = !std::holds_alternative<LimitsNotConfigured>(statusline);
    return claudeTokenLine(usage, timeZone, now, !connected, true);
}

std::vector<Line> codexRungs(const CodexLimitsState &state, const QTimeZone &timeZone, double now)
{
    if (const auto snapshot = availableSnapshot<CodexLimitsSnapshot>(state))
        return windowRungs(QStringLiteral("Codex"), window(snapshot->primary), window(snapshot->secondary),
                           snapshot->measuredAt, timeZone, now);
    // Reached only without a snapshot, so this is the single no-data line, or nothing when not
    // installed.
    if (auto line = codex(state, timeZone, now))
        return {std::move(*line)};
    return {};
}

std::vector<Line> claudeRungs(const ClaudeUsageState &usage, const ClaudeStatuslineState &statusline,
                              const ClaudePlanUsageState &planUsage, const QTimeZone &timeZone, double now)
{
    std::vector<Line> windows = claudeWindowRungs(statusline, planUsage, timeZone, now);
    if (!windows.empty())
        return windows;
    auto compact = claude(usage, statusline, planUsage, timeZone, now);
    if (!compact)
        return {};
    // The shorter rung drops the reset clause and the call to action. The dereference is valid
    // because `claudeTokenLine` returns nothing only for the not-installed state.
    if (std::holds_alternative<LimitsAvailable<ClaudeUsageSnapshot>>(usage))
        return {std::move(*compact), *claudeTokenLine(usage, timeZone, now, false, false)};
    return {std::move(*compact)};
}

} // namespace LimitsFormatter

namespace LimitsLadder {

std::optional<LimitsFormatter::Line> pick(const std::vector<LimitsFormatter::Line> &rungs, double maxWidth,
                                          const WidthOf &widthOf)
{
    if (rungs.empty())
        return std::nullopt;
    for (const LimitsFormatter::Line &rung : rungs) {
        if (widthOf(rung.visible()) <= maxWidth)
            return rung;
    }
    // Returned even when too wide, so a non-empty ladder always gives a line. For widths 300, 220
    // and 120, a limit of 200 picks the third, and so does 100.
    return rungs.back();
}

int pickCombinedIndex(const std::vector<LimitsFormatter::Line> &codexRungs,
                      const std::vector<LimitsFormatter::Line> &claudeRungs, double maxWidth, const WidthOf &widthOf)
{
    // The shorter ladder sets the limit: with three Codex rungs and two Claude token rungs, the
    // third Codex rung is not considered.
    const int n = int(std::min(codexRungs.size(), claudeRungs.size()));
    // This 0 is not a usable index, so callers must check that both ladders have rungs before
    // indexing.
    if (n == 0)
        return 0;
    for (int i = 0; i < n; ++i) {
        if (widthOf(codexRungs[i].visible()) <= maxWidth && widthOf(claudeRungs[i].visible()) <= maxWidth)
            return i;
    }
    return n - 1;
}

} // namespace LimitsLadder

namespace LimitsFooterRungs {

Pick pick(const std::vector<LimitsFormatter::Line> &codexRungs, const std::vector<LimitsFormatter::Line> &claudeRungs,
          double maxWidth, const LimitsLadder::WidthOf &widthOf)
{
    if (!codexRungs.empty() && !claudeRungs.empty()) {
        const auto index = std::size_t(LimitsLadder::pickCombinedIndex(codexRungs, claudeRungs, maxWidth, widthOf));
        return {codexRungs[index], claudeRungs[index]};
    }
    // At least one ladder is empty here; it yields no line, and the other is fitted on its own.
    return {LimitsLadder::pick(codexRungs, maxWidth, widthOf), LimitsLadder::pick(claudeRungs, maxWidth, widthOf)};
}

} // namespace LimitsFooterRungs

} // namespace ferrick::limits
