/*
 * Turns the outcome of a clean-up run into a short label and a log line. The label comes from the
 * outcome's kind, and for skipped and rejected runs from the detail stored with it. The labels
 * hold fixed words, numbers and enum names, so the transcript's text does not enter the log line.
 */
#include "FerrickSTT/CleanupResult.h"

#include "FerrickSTT/CleanupBreaker.h"

namespace ferrick::stt {

namespace {

QString skipLabel(const CleanupSkipReason &reason)
{
    switch (reason.kind) {
    case CleanupSkipReason::Kind::Unavailable:
        // The unavailable field is read for this kind alone; with the other kinds it may hold just
        // its default.
        return QStringLiteral("skipped (unavailable: %1)").arg(core::rawValue(reason.unavailable));
    case CleanupSkipReason::Kind::SwitchedOff:
        return QStringLiteral("skipped (off)");
    case CleanupSkipReason::Kind::TooLong:
        return QStringLiteral("skipped (too long)");
    case CleanupSkipReason::Kind::Empty:
        return QStringLiteral("skipped (empty)");
    case CleanupSkipReason::Kind::Stalled:
        return QStringLiteral("skipped (stalled: %1 timeouts in a row)").arg(CleanupBreaker::limit);
    case CleanupSkipReason::Kind::Late:
        break;
    }
    // Late leaves the switch to end here, so each path returns a text while the switch needs no
    // default, and a compiler can still warn about an enumerator without a case.
    return QStringLiteral("skipped (late)");
}

QString rejectionLabel(GuardVerdict verdict)
{
    switch (verdict) {
    case GuardVerdict::Length:
        return QStringLiteral("rejected (length)");
    case GuardVerdict::Script:
        return QStringLiteral("rejected (script)");
    case GuardVerdict::Unsupported:
        return QStringLiteral("rejected (words)");
    case GuardVerdict::Empty:
    case GuardVerdict::Accepted:
        break;
    }
    return QStringLiteral("rejected (empty)");
}

} // namespace

QString CleanupResult::label() const
{
    switch (outcome.kind) {
    case CleanupOutcome::Kind::Skipped:
        // Skip and verdict have filler values when the kind does not use them, so each is read
        // under its own kind.
        return skipLabel(outcome.skip);
    case CleanupOutcome::Kind::Rejected:
        return rejectionLabel(outcome.verdict);
    case CleanupOutcome::Kind::Applied:
        return QStringLiteral("applied");
    case CleanupOutcome::Kind::Refused:
        return QStringLiteral("refused");
    case CleanupOutcome::Kind::Failed:
        return QStringLiteral("failed");
    case CleanupOutcome::Kind::TimedOut:
        break;
    }
    return QStringLiteral("timeout");
}

QString CleanupResult::logLine() const
{
    // The second arg call works on the text with the label already in it, so a label must not
    // contain a place marker such as %1.
    return QStringLiteral("dictation cleanup: %1 %2 ms").arg(label()).arg(milliseconds);
}

} // namespace ferrick::stt
