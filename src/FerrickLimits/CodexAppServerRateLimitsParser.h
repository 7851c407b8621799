#pragma once

#include "FerrickLimits/LimitsReadings.h"

#include <QByteArray>

namespace ferrick::limits {

/// Turns the app server's answer to "account/rateLimits/read" into a snapshot.
/// Pure: reads no file, keeps nothing, logs nothing.
namespace CodexAppServerRateLimitsParser {

/// The first line of `output` that decodes and has "id" == `responseID` is the
/// answer; nothing when there is none, it carries an error, it has no result,
/// or neither window is complete. The "codex" entry of "rateLimitsByLimitId"
/// wins over "rateLimits". Values pass through unchanged; "resetsAt" is seconds
/// since 1970.
std::optional<CodexLimitsSnapshot> snapshot(const QByteArray &output, qint64 responseID, double measuredAt);

} // namespace CodexAppServerRateLimitsParser

} // namespace ferrick::limits
