#pragma once

#include "FerrickCore/MainThreadStalls.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace ferrick::e2e {

/// A known fault that stalls Ondrel's main thread in a desktop case, not
/// mended yet: the case's stall over the threshold is reported but does not
/// fail it. The table (knownStallFaults) is meant to shrink as faults are
/// mended; each entry names the case and the fault, and may name the delivery
/// that held the loop, so that another stall of the case still fails it.
struct StallAllowance {
    /// "Suite.Case" as GoogleTest names it ("Table/Suite.Case/Row"); a
    /// trailing '*' matches any rest.
    QString testName;
    /// Text the stall's description (MainThreadStalls::describe) contains,
    /// such as the receiver "QTimer \"…\""; empty: any stall of the case.
    QString delivery;
    /// The fault, as a person meets it.
    QString reason;
};

/// The allowance table.
const std::vector<StallAllowance> &knownStallFaults();

/// Whether an allowance's case name covers `testName`: the same name, or a
/// pattern ending in '*' that `testName` starts with. Shared by every check's table.
bool caseNameMatches(const QString &pattern, const QString &testName);

/// What a case's stalls come to.
struct StallVerdict {
    /// Running stalls over the threshold that no allowance covers: the case fails.
    QList<core::MainThreadStalls::Stall> failing;
    /// Running stalls over the threshold that an allowance covers, with its reason.
    QList<std::pair<core::MainThreadStalls::Stall, QString>> allowed;
    /// The longest stall of the running program, whatever its length.
    std::optional<core::MainThreadStalls::Stall> longest;
};

/// Judges `stalls` of the case `testName`: `caseReason`, when not empty, is
/// the case's own word that it must show a stall (every stall is allowed).
StallVerdict judgeStalls(const QString &testName, const QList<core::MainThreadStalls::Stall> &stalls,
                         const std::vector<StallAllowance> &allowances, const QString &caseReason = {});

/// "<build>/e2e-stalls": one file per case run, "<ms>\t<verdict>\t<case>\t<description>\t<wait>"
/// (the wait's kind, MainThreadWaits::kindName, or "-"),
/// which scripts/run-tests.sh prints as a table at the end of the run.
QString stallSummaryFolder();
/// Writes the case's line there (ms 0 and no description when no stall was recorded).
void writeStallSummary(const QString &testName, const StallVerdict &verdict);

} // namespace ferrick::e2e
