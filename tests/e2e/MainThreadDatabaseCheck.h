#pragma once

#include "FerrickCore/MainThreadDatabaseUses.h"

#include <QList>
#include <QString>

#include <utility>
#include <vector>

namespace ferrick::e2e {

/// A known fault that has Ondrel's main thread touch a database in a desktop
/// case, not mended yet: the use is reported but does not fail the case. Each
/// entry names the case, the database and the statement, so that another
/// database use of the case still fails it; the table is meant to shrink.
struct DatabaseAllowance {
    /// "Suite.Case" as GoogleTest names it ("Table/Suite.Case/Row"); a
    /// trailing '*' matches any rest, so "*" names every case: for a fault of
    /// a view that any case may open.
    QString testName;
    /// The database file's name ("clipboard.db").
    QString database;
    /// The start of the record's statement (its first words); "open" and
    /// "close" name the opening and the closing of the database, "wait" a
    /// wait on its queue for a block that ran no statement of its own.
    QString statement;
    /// The fault, as a person meets it, and where it lives.
    QString reason;
};

/// The allowance table.
const std::vector<DatabaseAllowance> &knownMainThreadDatabaseFaults();

/// What a case's records come to.
struct DatabaseVerdict {
    /// Uses no allowance covers: the case fails.
    QList<core::MainThreadDatabaseUses::Use> failing;
    /// Uses an allowance covers, with its reason.
    QList<std::pair<core::MainThreadDatabaseUses::Use, QString>> allowed;
};

/// Judges the records `uses` of the case `testName`.
DatabaseVerdict judgeDatabaseUses(const QString &testName, const QList<core::MainThreadDatabaseUses::Use> &uses,
                                  const std::vector<DatabaseAllowance> &allowances);

/// "<build>/e2e-main-database": one file per case run with a line per use,
/// "<verdict>\t<case>\t<description>\t<frames>", which scripts/run-tests.sh
/// prints at the end of the run.
QString databaseSummaryFolder();
void writeDatabaseSummary(const QString &testName, const DatabaseVerdict &verdict);

} // namespace ferrick::e2e
