#pragma once

#include "FerrickLimits/LimitsReadings.h"

#include <QString>
#include <QTimeZone>

#include <functional>
#include <optional>
#include <vector>

namespace ferrick::limits {

/// The role of a piece of a usage line; the views pick the colour.
enum class LimitsInk {
    value,    ///< provider names, window labels, numbers
    label,    ///< the quieter text: separators, " used", reset, no-data and as-of clauses
    warning,  ///< 80 % or more
    critical, ///< 100 % or more
    muted,    ///< every segment of a line whose window has rolled over
    action,   ///< the call to action
};

struct LimitsSegment {
    QString text;
    LimitsInk ink = LimitsInk::value;

    bool operator==(const LimitsSegment &) const = default;
};

/// Turns the readings into short English lines of inked segments, each with
/// the sentence a screen reader speaks. Pure: no state, no input or output;
/// every date text is made in the "en_US_POSIX" locale and the given zone.
namespace LimitsFormatter {

struct Line {
    std::vector<LimitsSegment> segments;
    QString spoken;

    /// The segments' texts one after the other.
    QString visible() const;
    bool operator==(const Line &) const = default;
};

/// The compact Codex line; none when Codex is not installed.
std::optional<Line> codex(const CodexLimitsState &state, const QTimeZone &timeZone, double now);
/// The compact Claude line from plan usage, else the statusline, else the
/// transcripts (with the call to action while the statusline is not
/// connected); none when nothing is installed.
std::optional<Line> claude(const ClaudeUsageState &usage, const ClaudeStatuslineState &statusline,
                           const ClaudePlanUsageState &planUsage, const QTimeZone &timeZone, double now);
/// The transcript token line with reset clause and call to action.
std::optional<Line> claudeTokens(const ClaudeUsageState &usage, const QTimeZone &timeZone, double now);

/// Progressively shorter forms of the compact line, longest first (the first
/// is the compact line itself); empty when there is no line.
std::vector<Line> codexRungs(const CodexLimitsState &state, const QTimeZone &timeZone, double now);
std::vector<Line> claudeRungs(const ClaudeUsageState &usage, const ClaudeStatuslineState &statusline,
                              const ClaudePlanUsageState &planUsage, const QTimeZone &timeZone, double now);

/// "HH:mm" when `date` falls on the same calendar day as `now`, else "EEE HH:mm".
QString runOutStamp(double date, double now, const QTimeZone &timeZone);

/// A percentage rounded half away from zero, as shown ("80"); "--" when it is
/// not finite. Rounded values beyond the 64-bit range are held at its ends.
QString percentText(double percent);

/// When the average rate of use so far reaches 100 % of a window, if that
/// happens before the window resets and not before `now`: the window's
/// length, used percent and reset time, measured at `measuredAt`.
std::optional<double> runOut(std::optional<qint64> windowMinutes, double usedPercent, double resetsAt,
                             double measuredAt, double now);

} // namespace LimitsFormatter

/// Chooses which rung fits a width. The width of a text comes from the caller
/// (the footer measures with its font), so the choice needs no display.
namespace LimitsLadder {

using WidthOf = std::function<double(const QString &)>;

/// The first rung whose visible text is no wider than `maxWidth`, else the last; none without rungs.
std::optional<LimitsFormatter::Line> pick(const std::vector<LimitsFormatter::Line> &rungs, double maxWidth,
                                          const WidthOf &widthOf);
/// The first index at which both ladders' rungs fit (the Claude rung is
/// measured only when the Codex rung fits), else the last index both have; 0
/// when either is empty.
int pickCombinedIndex(const std::vector<LimitsFormatter::Line> &codexRungs,
                      const std::vector<LimitsFormatter::Line> &claudeRungs, double maxWidth, const WidthOf &widthOf);

} // namespace LimitsLadder

/// The footer's choice of one Codex and one Claude line for a width, keeping
/// both providers on the same rung when both are present.
namespace LimitsFooterRungs {

struct Pick {
    std::optional<LimitsFormatter::Line> codex;
    std::optional<LimitsFormatter::Line> claude;
};

Pick pick(const std::vector<LimitsFormatter::Line> &codexRungs, const std::vector<LimitsFormatter::Line> &claudeRungs,
          double maxWidth, const LimitsLadder::WidthOf &widthOf);

} // namespace LimitsFooterRungs

} // namespace ferrick::limits
