// The launch guard, crash watchdog script, crash report and opener together:
// a small program that links the launch guard runs from a temporary application
// folder and ends in each of the ways a run can end.
#include "ShellTestSupport.h"
#include "TargetPaths.h"

#include "FerrickApp/shell/ShellResources.h"

#include "Platform/ChildProcess.h"
#include "Platform/EnvironmentGuard.h"
#include "Platform/RunningInstances.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <sys/stat.h>
#include <utime.h>

using namespace ferrick;
using namespace ferrick::app::testsupport;

namespace {

constexpr double deadlineSeconds = 60;

enum class Stop { None, Terminate, TerminateTwice, Kill };

struct Row {
    const char *name;
    const char *actions;      ///< PROBE_ACTIONS
    Stop stop;                ///< sent to the first launch once it is up
    int seededRuns;           ///< older lines of another build already in "runs"
    bool seedStaleReport;     ///< an old crash report that must not be taken
    QStringList endings;      ///< this test's runs, in order
    QStringList modes;        ///< the mode of each launch
    QString lastExitKind;     ///< "" when there must be no last-exit file
    QString lastExitSignal;
    bool tornDown;            ///< the first launch ran its teardown and returned from main
};

/// Whether `pid` has SIGTERM waiting to be handled (not yet delivered).
bool hasPendingSigterm(pid_t pid)
{
    const QStringList lines = readLines(QStringLiteral("/proc/%1/status").arg(pid));
    for (const QString &line : lines) {
        if (line.startsWith(QStringLiteral("SigPnd:")) || line.startsWith(QStringLiteral("ShdPnd:"))) {
            bool ok = false;
            const qulonglong mask = line.section(QLatin1Char(':'), 1).trimmed().toULongLong(&ok, 16);
            if (ok && (mask & (1ull << (SIGTERM - 1))))
                return true;
        }
    }
    return false;
}

/// Two SIGTERMs, the second only once the first was delivered (two pending
/// ones would merge into one).
void terminateTwice(platform::ChildProcess &process)
{
    process.sendSignal(SIGTERM);
    while (hasPendingSigterm(process.pid()) && process.isRunning()) {
        // Delivery takes a scheduler tick at most.
        ::usleep(1000);
    }
    process.sendSignal(SIGTERM);
}

void PrintTo(const Row &row, std::ostream *out)
{
    *out << row.name;
}

struct Launch {
    qint64 pid = 0;
    QString mode;
    QString lastExitKind;
    QString lastExitSignal;
    qint64 watchdogPid = 0;
};

/// The launches recorded so far; a line still being written is not one yet.
QList<Launch> readLaunches(const QString &path)
{
    QList<Launch> launches;
    const QString text = readText(path);
    const QString complete = text.left(text.lastIndexOf(QLatin1Char('\n')) + 1);
    for (const QString &line : complete.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(QLatin1Char(' '));
        if (fields.size() == 5)
            launches.append({fields[0].toLongLong(), fields[1], fields[2], fields[3], fields[4].toLongLong()});
    }
    return launches;
}

QMap<QString, QString> readKeyValues(const QString &path)
{
    QMap<QString, QString> values;
    for (const QString &line : readLines(path)) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        values.insert(line.left(equals), line.mid(equals + 1));
    }
    return values;
}

class LaunchGuardEndToEnd : public ::testing::TestWithParam<Row>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        m_app = TestAppFolder::make(m_root.path(), QStringLiteral("Probe"), QStringLiteral(ONDREL_PROBE_PATH),
                                    QStringLiteral("7 beta"));
        m_guardFolder = m_root.path() + QStringLiteral("/data/launch-guard");
        m_reportsFolder = m_root.path() + QStringLiteral("/data/DiagnosticReports");
        QDir().mkpath(m_guardFolder);
        QDir().mkpath(m_reportsFolder);
        m_sleeper = m_root.path() + QStringLiteral("/sleeper.sh");
        QFile sleeper(m_sleeper);
        ASSERT_TRUE(sleeper.open(QIODevice::WriteOnly));
        // Records how long the watchdog would throttle, without waiting.
        sleeper.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >>\"$(dirname \"$0\")/slept\"\n");
        sleeper.close();
        QFile::setPermissions(m_sleeper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        m_environment.set("ONDREL_DATA_DIR", (m_root.path() + QStringLiteral("/data")).toLocal8Bit());
        m_environment.set("XDG_CONFIG_HOME", (m_root.path() + QStringLiteral("/config")).toLocal8Bit());
        m_environment.set("PROBE_DIR", m_root.path().toLocal8Bit());
        m_environment.set("PROBE_REPORT_WAIT", "1");
        m_environment.set("PROBE_RESTART_INTERVAL", "60");
        m_environment.set("PROBE_SLEEPER", m_sleeper.toLocal8Bit());
        m_environment.set("ONDREL_CRASH_WATCHDOG", std::nullopt);
    }

    void TearDown() override
    {
        // Whatever still runs from this folder (only after a failure).
        for (const pid_t pid : platform::RunningInstances::of(m_app.executablePath))
            ::kill(pid, SIGKILL);
    }

    QString runsPath() const { return m_guardFolder + QStringLiteral("/runs"); }
    QString lastExitPath() const { return m_guardFolder + QStringLiteral("/last-exit"); }
    QString launchesPath() const { return m_root.path() + QStringLiteral("/launches"); }

    QStringList endings(int skip) const
    {
        QStringList result;
        const QStringList lines = readLines(runsPath());
        for (qsizetype i = skip; i < lines.size(); ++i)
            result.append(lines.at(i).section(QLatin1Char(' '), 2, 2));
        return result;
    }

    QTemporaryDir m_root;
    TestAppFolder m_app;
    QString m_guardFolder;
    QString m_reportsFolder;
    QString m_sleeper;
    ferrick::testsupport::EnvironmentGuard m_environment;
};

TEST_P(LaunchGuardEndToEnd, RecordsTheRunAndReopensOnlyAfterACrashInNormalMode)
{
    const Row &row = GetParam();
    m_environment.set("PROBE_ACTIONS", QByteArray(row.actions));

    QStringList seeded;
    for (int i = 0; i < row.seededRuns; ++i)
        seeded.append(QStringLiteral("%1 %2 q other\n").arg(1000 + i * 10).arg(1005 + i * 10));
    if (!seeded.isEmpty()) {
        QFile runs(runsPath());
        ASSERT_TRUE(runs.open(QIODevice::WriteOnly));
        runs.write(seeded.join(QString()).toUtf8());
    }
    if (row.seedStaleReport) {
        const QString stale = m_reportsFolder + QStringLiteral("/LaunchGuardProbe-1000-1.ips");
        QFile report(stale);
        ASSERT_TRUE(report.open(QIODevice::WriteOnly));
        report.write("{\n  \"signal\" : \"SIGBUS\"\n}\n");
        report.close();
        const utimbuf longAgo{1000, 1000};
        ASSERT_EQ(::utime(QFile::encodeName(stale).constData(), &longAgo), 0);
    }

    const auto first = platform::ChildProcess::start({m_app.executablePath, {}}, {});
    ASSERT_TRUE(first);
    ASSERT_TRUE(waitForFiles({m_root.path()}, [&] { return !readLaunches(launchesPath()).isEmpty(); },
                             deadlineSeconds));
    if (row.stop == Stop::Terminate)
        first->sendSignal(SIGTERM);
    else if (row.stop == Stop::TerminateTwice)
        terminateTwice(*first);
    else if (row.stop == Stop::Kill)
        first->sendSignal(SIGKILL);
    ASSERT_TRUE(first->waitForExit(deadlineSeconds)) << "still running after " << int(row.stop);
    if (row.tornDown) {
        EXPECT_EQ(first->exitStatus(), (platform::ChildExitStatus{platform::ChildExitStatus::Kind::Exited, 0}));
        EXPECT_EQ(readText(m_root.path() + QStringLiteral("/teardown")), QStringLiteral("teardown\n"));
    }

    const bool settled = waitForFiles(
        {m_guardFolder, m_root.path()},
        [&] {
            return endings(std::min(row.seededRuns, 20 - int(row.endings.size()))) == row.endings
                && readLaunches(launchesPath()).size() == row.modes.size()
                && QFile::exists(lastExitPath()) == !row.lastExitKind.isEmpty();
        },
        deadlineSeconds);
    const QList<Launch> launches = readLaunches(launchesPath());
    ASSERT_TRUE(settled) << "runs:\n"
                         << qPrintable(readText(runsPath())) << "launches: " << launches.size();
    // The last launch has ended (its line is written before it ends, and an
    // ending can take a while, as under the leak checker) and the last watchdog
    // has finished: nothing more is recorded or reopened.
    ASSERT_TRUE(waitForProcessExit(pid_t(launches.last().pid), deadlineSeconds));
    ASSERT_TRUE(waitForProcessExit(pid_t(launches.last().watchdogPid), deadlineSeconds));
    EXPECT_EQ(readLaunches(launchesPath()).size(), row.modes.size());
    EXPECT_TRUE(platform::RunningInstances::of(m_app.executablePath).isEmpty()) << "an unexpected reopen";

    QStringList modes;
    for (const Launch &launch : launches) {
        modes.append(launch.mode);
        EXPECT_GT(launch.watchdogPid, 0) << "every armed launch starts a watchdog";
    }
    EXPECT_EQ(modes, row.modes);

    const QStringList runs = readLines(runsPath());
    EXPECT_LE(runs.size(), 20);
    for (qsizetype i = runs.size() - row.endings.size(); i < runs.size(); ++i)
        EXPECT_TRUE(runs.at(i).endsWith(QStringLiteral(" 7_beta"))) << qPrintable(runs.at(i));
    if (row.seededRuns + row.endings.size() > 20) {
        EXPECT_EQ(runs.first(), seeded.at(row.seededRuns + row.endings.size() - 20).trimmed()) << "oldest lines dropped";
    }

    if (row.lastExitKind.isEmpty())
        return;
    const QMap<QString, QString> lastExit = readKeyValues(lastExitPath());
    EXPECT_EQ(lastExit.keys(), (QStringList{"at", "kind", "report", "signal", "started", "uptime"}));
    EXPECT_EQ(lastExit.value(QStringLiteral("kind")), row.lastExitKind);
    EXPECT_EQ(lastExit.value(QStringLiteral("signal")), row.lastExitSignal);
    const QString report = lastExit.value(QStringLiteral("report"));
    if (row.lastExitKind == QStringLiteral("crash")) {
        EXPECT_TRUE(report.startsWith(m_reportsFolder + QStringLiteral("/LaunchGuardProbe-"))) << qPrintable(report);
        EXPECT_TRUE(readText(report).contains(QStringLiteral("Backtrace:")));
    } else {
        EXPECT_TRUE(report.isEmpty());
    }
    // The relaunch after the first crash of a normal run throttles to 60 s after its start.
    if (row.lastExitKind == QStringLiteral("crash") && launches.size() > 1) {
        EXPECT_EQ(launches.at(1).lastExitKind, QStringLiteral("crash"));
        EXPECT_EQ(launches.at(1).lastExitSignal, QStringLiteral("SIGSEGV"));
        const QStringList slept = readLines(m_root.path() + QStringLiteral("/slept"));
        ASSERT_FALSE(slept.isEmpty());
        EXPECT_GT(slept.first().toInt(), 30);
        EXPECT_LE(slept.first().toInt(), 60);
    }
}

const Row rows[] = {
    {"CleanQuit", "quit", Stop::None, 0, false, {"q"}, {"normal"}, {}, {}, false},
    {"Sigterm", "wait", Stop::Terminate, 0, false, {"q"}, {"normal"}, {}, {}, false},
    // Qt's own quit asks every window to close and gives up when one refuses.
    {"SigtermEndsInOrderWhateverWindowIsOpen", "window", Stop::Terminate, 0, false, {"q"}, {"normal"}, {}, {}, true},
    {"SecondSigtermEndsAStuckMainThreadAsAQuit", "hang", Stop::TerminateTwice, 0, false, {"q"}, {"normal"}, {}, {},
     false},
    {"SigkillIsNotReopenedAndIgnoresAnOldReport", "wait", Stop::Kill, 0, true, {"k"}, {"normal"}, "killed", "", false},
    {"SegfaultReopensThroughTheOpener", "segv,quit", Stop::None, 0, false, {"x", "q"}, {"normal", "normal"},
     "crash", "SIGSEGV", false},
    {"ThreeShortCrashesStartSafeModeWhichIsNotReopened", "segv,segv,segv,segv,wait", Stop::None, 0, false,
     {"x", "x", "x", "x"}, {"normal", "normal", "normal", "safe"}, "crash", "SIGSEGV", false},
    {"RunsKeepTheNewest20Lines", "quit", Stop::None, 20, false, {"q"}, {"normal"}, {}, {}, false},
};

INSTANTIATE_TEST_SUITE_P(Endings, LaunchGuardEndToEnd, ::testing::ValuesIn(rows),
                         [](const ::testing::TestParamInfo<Row> &info) { return std::string(info.param.name); });

} // namespace
