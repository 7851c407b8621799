#include "MainThreadDatabaseCheck.h"

#include "BuildTree.h"

#include <QDir>
#include <QSaveFile>

#include <algorithm>

namespace ferrick::e2e {

namespace uses = core::MainThreadDatabaseUses;

const std::vector<DatabaseAllowance> &knownMainThreadDatabaseFaults()
{
    static const std::vector<DatabaseAllowance> table{};
    return table;
}

namespace {

bool matchesName(const QString &pattern, const QString &testName)
{
    if (pattern.endsWith(QLatin1Char('*')))
        return testName.startsWith(pattern.chopped(1));
    return testName == pattern;
}

/// The word an allowance uses for the record's statement.
QString statementOf(const uses::Use &use)
{
    switch (use.kind) {
    case uses::Kind::Open:
        return QStringLiteral("open");
    case uses::Kind::Close:
        return QStringLiteral("close");
    case uses::Kind::Statement:
        break;
    }
    return use.statement.isEmpty() ? QStringLiteral("wait") : use.statement;
}

bool covers(const DatabaseAllowance &allowance, const QString &testName, const uses::Use &use)
{
    if (!matchesName(allowance.testName, testName) || allowance.database != use.database)
        return false;
    const QString statement = statementOf(use);
    // A word begun is a word whole: "SELECT" never covers "SELECTED".
    return statement == allowance.statement || statement.startsWith(allowance.statement + QLatin1Char(' '));
}

} // namespace

DatabaseVerdict judgeDatabaseUses(const QString &testName, const QList<uses::Use> &found,
                                  const std::vector<DatabaseAllowance> &allowances)
{
    DatabaseVerdict verdict;
    for (const uses::Use &use : found) {
        const auto allowance = std::find_if(allowances.begin(), allowances.end(), [&](const DatabaseAllowance &a) {
            return covers(a, testName, use);
        });
        if (allowance != allowances.end())
            verdict.allowed.append({use, allowance->reason});
        else
            verdict.failing.append(use);
    }
    return verdict;
}

QString databaseSummaryFolder()
{
    return buildtree::binaryDir() + QStringLiteral("/e2e-main-database");
}

void writeDatabaseSummary(const QString &testName, const DatabaseVerdict &verdict)
{
    QString fileName = testName;
    fileName.replace(QLatin1Char('/'), QLatin1Char('_'));
    const QString path = databaseSummaryFolder() + QLatin1Char('/') + fileName + QStringLiteral(".tsv");
    if (verdict.failing.isEmpty() && verdict.allowed.isEmpty()) {
        QFile::remove(path);
        return;
    }
    QDir().mkpath(databaseSummaryFolder());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    const auto write = [&](const QString &state, const uses::Use &use) {
        QString description = uses::describe(use);
        description.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        file.write(QStringLiteral("%1\t%2\t%3\t%4\n")
                       .arg(state, testName, description, use.frames.join(QLatin1Char(' ')))
                       .toUtf8());
    };
    for (const uses::Use &use : verdict.failing)
        write(QStringLiteral("FAILED"), use);
    for (const auto &[use, reason] : verdict.allowed)
        write(QStringLiteral("allowed"), use);
    file.commit();
}

} // namespace ferrick::e2e
