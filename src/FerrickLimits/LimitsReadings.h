#pragma once

#include <QtGlobal>

#include <optional>
#include <variant>

/// The values every usage-limits source reports through. Points in time are
/// seconds since 1970 (double); percentages are 0 to 100 and never clamped; a
/// window length is whole minutes.
namespace ferrick::limits {

struct CodexLimitsWindow {
    double usedPercent = 0;
    qint64 windowMinutes = 0;
    double resetsAt = 0;

    bool operator==(const CodexLimitsWindow &) const = default;
};

struct CodexLimitsSnapshot {
    std::optional<CodexLimitsWindow> primary;
    std::optional<CodexLimitsWindow> secondary;
    double measuredAt = 0;

    bool operator==(const CodexLimitsSnapshot &) const = default;
};

struct ClaudeUsageSnapshot {
    qint64 tokensUsed = 0;
    bool isRateLimited = false;
    /// Present only with isRateLimited.
    std::optional<double> resetsAt;
    /// The transcript's modification time.
    double measuredAt = 0;

    bool operator==(const ClaudeUsageSnapshot &) const = default;
};

struct ClaudeStatuslineWindow {
    double usedPercentage = 0;
    double resetsAt = 0;

    bool operator==(const ClaudeStatuslineWindow &) const = default;
};

struct ClaudeStatuslineSnapshot {
    std::optional<ClaudeStatuslineWindow> fiveHour;
    std::optional<ClaudeStatuslineWindow> sevenDay;
    /// The hook file's modification time.
    double measuredAt = 0;

    bool operator==(const ClaudeStatuslineSnapshot &) const = default;
};

struct ClaudePlanUsageWindow {
    qint64 usedPercent = 0;

    bool operator==(const ClaudePlanUsageWindow &) const = default;
};

struct ClaudePlanUsageSnapshot {
    ClaudePlanUsageWindow fiveHour;
    ClaudePlanUsageWindow weekly;
    double measuredAt = 0;

    bool operator==(const ClaudePlanUsageSnapshot &) const = default;
};

// The alternatives of a source's state.

/// The source's root is absent.
struct LimitsNotInstalled {
    bool operator==(const LimitsNotInstalled &) const = default;
};

/// The root exists but gave no usable reading; `lastFileAt` is the newest
/// candidate file's modification time when one was found.
struct LimitsNoData {
    std::optional<double> lastFileAt;

    bool operator==(const LimitsNoData &) const = default;
};

/// A usable reading.
template<typename Snapshot>
struct LimitsAvailable {
    Snapshot snapshot;

    bool operator==(const LimitsAvailable &) const = default;
};

/// The statusline hook file is absent or unreadable: the hook was never connected.
struct LimitsNotConfigured {
    bool operator==(const LimitsNotConfigured &) const = default;
};

/// The hook file was read but holds no rate-limit window (or did not decode).
struct LimitsNoRateLimits {
    double measuredAt = 0;

    bool operator==(const LimitsNoRateLimits &) const = default;
};

using CodexLimitsState = std::variant<LimitsNoData, LimitsAvailable<CodexLimitsSnapshot>, LimitsNotInstalled>;
using ClaudeUsageState = std::variant<LimitsNoData, LimitsAvailable<ClaudeUsageSnapshot>, LimitsNotInstalled>;
using ClaudeStatuslineState =
    std::variant<LimitsNoRateLimits, LimitsAvailable<ClaudeStatuslineSnapshot>, LimitsNotConfigured>;
using ClaudePlanUsageState =
    std::variant<LimitsNoData, LimitsAvailable<ClaudePlanUsageSnapshot>, LimitsNotInstalled>;

/// The snapshot of an `available` state, else none.
template<typename Snapshot, typename State>
std::optional<Snapshot> availableSnapshot(const State &state)
{
    if (const auto *available = std::get_if<LimitsAvailable<Snapshot>>(&state))
        return available->snapshot;
    return std::nullopt;
}

} // namespace ferrick::limits
