#include "MainThreadStallCheck.h"

#include "BuildTree.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <algorithm>

namespace ferrick::e2e {

namespace stalls = core::MainThreadStalls;

const std::vector<StallAllowance> &knownStallFaults()
{
    // Empty: every stall over the threshold is a fault to mend. A stall is
    // judged by its own part (the time the main thread waited for a processor,
    // and the display server's time while it waited on the display, are the
    // machine's load), so a busy machine alone fails no case. Add an entry only
    // with the named fault, its case, and the delivery that held the loop.
    static const std::vector<StallAllowance> table{};
    return table;
}

bool caseNameMatches(const QString &pattern, const QString &testName)
{
    if (pattern.endsWith(QLatin1Char('*')))
        return testName.startsWith(pattern.chopped(1));
    return testName == pattern;
}

StallVerdict judgeStalls(const QString &testName, const QList<stalls::Stall> &found,
                         const std::vector<StallAllowance> &allowances, const QString &caseReason)
{
    StallVerdict verdict;
    verdict.longest = stalls::longestRunning(found);
    for (const stalls::Stall &stall : found) {
        if (!stalls::counts(stall))
            continue;
        if (!caseReason.isEmpty()) {
            verdict.allowed.append({stall, caseReason});
            continue;
        }
        const QString description = stalls::describe(stall);
        const auto allowance = std::find_if(allowances.begin(), allowances.end(), [&](const StallAllowance &a) {
            return caseNameMatches(a.testName, testName) && description.contains(a.delivery);
        });
        if (allowance != allowances.end())
            verdict.allowed.append({stall, allowance->reason});
        else
            verdict.failing.append(stall);
    }
    return verdict;
}

QString stallSummaryFolder()
{
    return buildtree::binaryDir() + QStringLiteral("/e2e-stalls");
}

void writeStallSummary(const QString &testName, const StallVerdict &verdict)
{
    QDir().mkpath(stallSummaryFolder());
    QString fileName = testName;
    fileName.replace(QLatin1Char('/'), QLatin1Char('_'));
    QSaveFile file(stallSummaryFolder() + QLatin1Char('/') + fileName + QStringLiteral(".tsv"));
    if (!file.open(QIODevice::WriteOnly))
        return;
    const QString state = !verdict.failing.isEmpty() ? QStringLiteral("FAILED")
        : !verdict.allowed.isEmpty()                  ? QStringLiteral("allowed")
                                                      : QStringLiteral("ok");
    const qint64 ms = verdict.longest ? verdict.longest->ms : 0;
    QString description = verdict.longest ? stalls::describe(*verdict.longest) : QString();
    description.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    // What the main thread waited on, in a column of its own: a display wait
    // reads apart from a disk, bus or lock wait at a glance.
    const QString wait = verdict.longest && !verdict.longest->wait.isEmpty() ? verdict.longest->wait : QStringLiteral("-");
    file.write(QStringLiteral("%1\t%2\t%3\t%4\t%5\n").arg(ms).arg(state, testName, description, wait).toUtf8());
    file.commit();
}

} // namespace ferrick::e2e
