#pragma once

#include "FerrickSTT/CleanupResult.h"

#include <optional>
#include <vector>

namespace ferrick::stt {

class CleanupBreaker;

/// How the clean-ups of one dictation's pieces add up.
namespace CleanupSummary {

/// None without results; otherwise an empty text, the outcome of the first
/// result that did not apply (Applied when all did) and the milliseconds of
/// the last result.
std::optional<CleanupResult> dictation(const std::vector<CleanupResult> &results);

/// Tells the process-wide breaker about one whole dictation, once: a time-out
/// among the results counts one time-out; otherwise a result that reached the
/// model (applied, rejected, refused, failed) counts one completion; results
/// that were all skipped tell it nothing.
void tellTheBreaker(const std::vector<CleanupResult> &results, CleanupBreaker &breaker);

} // namespace CleanupSummary

} // namespace ferrick::stt
