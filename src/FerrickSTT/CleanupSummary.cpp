/*
 * Reduces the results of one dictation's pieces to a single result for reporting and to at most
 * one count on the breaker.
 */
#include "FerrickSTT/CleanupSummary.h"

#include "FerrickSTT/CleanupBreaker.h"

#include <algorithm>

namespace ferrick::stt::CleanupSummary {

std::optional<CleanupResult> dictation(const std::vector<CleanupResult> &results)
{
    if (results.empty())
        return std::nullopt;
    const auto notApplied = std::find_if(results.begin(), results.end(), [](const CleanupResult &result) {
        return result.outcome.kind != CleanupOutcome::Kind::Applied;
    });
    const CleanupOutcome outcome =
        notApplied == results.end() ? CleanupOutcome::of(CleanupOutcome::Kind::Applied) : notApplied->outcome;
    // Applied in 300 ms, rejected in 500 ms, then applied in 200 ms gives the rejection with 200
    // ms: the time need not belong to the outcome.
    return CleanupResult{QString(), outcome, results.back().milliseconds};
}

void tellTheBreaker(const std::vector<CleanupResult> &results, CleanupBreaker &breaker)
{
    const auto has = [&](auto predicate) { return std::any_of(results.begin(), results.end(), predicate); };
    // Time-outs are looked for first, so pieces that did complete do not reset the count in the
    // same dictation.
    if (has([](const CleanupResult &r) { return r.outcome.kind == CleanupOutcome::Kind::TimedOut; }))
        breaker.recordTimeout();
    else if (has([](const CleanupResult &r) { return r.outcome.kind != CleanupOutcome::Kind::Skipped; }))
        breaker.recordCompletion();
}

} // namespace ferrick::stt::CleanupSummary
