#pragma once

#include "FerrickSTT/CleanupGuard.h"
#include "FerrickSTT/TranscriptCleanupModel.h"

#include <QString>

#include <variant>

namespace ferrick::stt {

/// Why a run did not ask the model.
struct CleanupSkipReason {
    enum class Kind { Unavailable, SwitchedOff, TooLong, Empty, Stalled, Late };
    Kind kind;
    /// Only for Unavailable.
    CleanupUnavailableReason unavailable = CleanupUnavailableReason::SystemTooOld;

    bool operator==(const CleanupSkipReason &) const = default;
};

/// How a clean-up run ended.
struct CleanupOutcome {
    enum class Kind { Skipped, Rejected, Applied, Refused, Failed, TimedOut };
    Kind kind;
    /// Only for Skipped.
    CleanupSkipReason skip{CleanupSkipReason::Kind::SwitchedOff};
    /// Only for Rejected.
    GuardVerdict verdict = GuardVerdict::Accepted;

    static CleanupOutcome skipped(CleanupSkipReason reason) { return {Kind::Skipped, reason}; }
    static CleanupOutcome rejected(GuardVerdict verdict)
    {
        return {Kind::Rejected, {CleanupSkipReason::Kind::SwitchedOff}, verdict};
    }
    static CleanupOutcome of(Kind kind) { return {kind}; }

    bool operator==(const CleanupOutcome &) const = default;
};

/// The text to go on with (the tidied one, or the input exactly as given),
/// how the run ended and how long it took.
struct CleanupResult {
    QString text;
    CleanupOutcome outcome;
    qint64 milliseconds = 0;

    /// "applied", "timeout", "rejected (words)", "skipped (unavailable: promptMissing)", …
    QString label() const;
    /// "dictation cleanup: <label> <milliseconds> ms".
    QString logLine() const;

    bool operator==(const CleanupResult &) const = default;
};

} // namespace ferrick::stt
