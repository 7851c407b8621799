// The real Ondrel on a private desktop: it starts, stays, and ends the way it
// was asked to, and the launch guard's run records say how it ended.
#include "FileWait.h"
#include "PrivateDesktopTest.h"

#include "FerrickCore/LaunchGuardFiles.h"
#include "FerrickCore/LaunchRun.h"

#include "Platform/ApplicationBundle.h"
#include "Platform/XdgAutostartEntry.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <memory>
#include <vector>

using namespace std::chrono_literals;

namespace ferrick::e2e {

namespace {

constexpr auto deadline = 30s;
/// How long a started Ondrel must stay up by itself before it is asked to quit.
constexpr auto staysUpFor = 3s;

struct EndingRow {
    const char *name;
    int signalNumber;
    /// The endings the runs file may record for it.
    QList<core::LaunchRun::Ending> recorded;
    std::optional<platform::ChildExitStatus> exit;
    bool orderly;
};

void PrintTo(const EndingRow &row, std::ostream *out)
{
    *out << row.name;
}

class OndrelRun : public PrivateDesktopTest, public ::testing::WithParamInterface<EndingRow>
{
protected:
    core::LaunchGuardFiles guardFiles() { return core::LaunchGuardFiles::inDataDirectory(desktop().ondrelDataDirectory()); }
};

TEST_P(OndrelRun, StaysUpUntilSignalledAndTheLaunchGuardRecordsHowItEnded)
{
    const EndingRow &row = GetParam();
    const double launchedAt = std::floor(double(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
    OndrelProcess &ondrel = startOndrel();
    ASSERT_TRUE(ondrel.isStarted());
    // Ondrel handles SIGTERM once its application object exists; from then on
    // a SIGTERM is an orderly quit.
    ASSERT_TRUE(ondrel.waitUntilCatches(SIGTERM, deadline))
        << (ondrel.exitStatus() ? ondrel.exitStatus()->description().toStdString() : std::string("still starting"));
    EXPECT_FALSE(ondrel.waitForExit(staysUpFor)) << "ended by itself: " << ondrel.exitStatus()->description().toStdString();

    ASSERT_TRUE(ondrel.sendSignal(row.signalNumber));
    ASSERT_TRUE(ondrel.waitForExit(deadline));
    if (row.exit) {
        EXPECT_EQ(ondrel.exitStatus(), row.exit) << ondrel.exitStatus()->description().toStdString();
    }

    // The crash watchdog writes the run's line once Ondrel has gone.
    const core::LaunchGuardFiles files = guardFiles();
    const auto line = waitForLineInFile(
        files.runsPath(), [](const QString &text) { return core::LaunchRun::parse(text).has_value(); }, deadline);
    ASSERT_TRUE(line) << "no run recorded in " << files.runsPath().toStdString();
    const core::LaunchRun run = *core::LaunchRun::parse(*line);
    EXPECT_TRUE(row.recorded.contains(run.ending)) << line->toStdString();
    EXPECT_GE(run.start, launchedAt);
    EXPECT_GE(run.end, run.start);
    const QVariant build = platform::ApplicationBundle(OndrelProcess::applicationFolder())
                               .infoValue(QStringLiteral("CFBundleVersion"));
    EXPECT_EQ(run.build, build.toString());
    EXPECT_EQ(files.readRuns().size(), 1);
    if (row.orderly) {
        // An orderly quit leaves no last-exit record; the watchdog is done once the run is written.
        EXPECT_FALSE(files.readLastExit().has_value());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Endings, OndrelRun,
    ::testing::Values(
        EndingRow{"Sigterm", SIGTERM, {core::LaunchRun::Ending::Quit},
                  platform::ChildExitStatus{platform::ChildExitStatus::Kind::Exited, 0}, true},
        // Recorded as unexpected at once; the watchdog relabels it "killed"
        // after waiting in vain for a crash report.
        EndingRow{"Sigkill", SIGKILL, {core::LaunchRun::Ending::Unexpected, core::LaunchRun::Ending::Killed},
                  platform::ChildExitStatus{platform::ChildExitStatus::Kind::Signaled, SIGKILL}, false}),
    [](const ::testing::TestParamInfo<EndingRow> &info) { return std::string(info.param.name); });

/// The `gsettings monitor` children of `parent` (Reduce Motion follows the desktop through one).
QList<pid_t> gsettingsMonitorsOf(pid_t parent)
{
    QList<pid_t> monitors;
    for (const pid_t pid : childrenOf(parent)) {
        QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> arguments = file.readAll().split('\0');
        if (arguments.size() > 1 && QFileInfo(QString::fromLocal8Bit(arguments.at(0))).fileName() == QLatin1String("gsettings")
            && arguments.at(1) == "monitor")
            monitors.append(pid);
    }
    return monitors;
}

using OndrelHelpers = PrivateDesktopTest;

TEST_F(OndrelHelpers, AKilledOndrelLeavesNoGsettingsMonitorBehind)
{
    OndrelProcess &ondrel = startOndrel();
    ASSERT_TRUE(ondrel.isStarted());
    ASSERT_TRUE(ondrel.waitUntilCatches(SIGTERM, deadline));
    const pid_t pid = ondrel.pid();
    QList<pid_t> found;
    ASSERT_TRUE(windows().waitUntil(
        [&] {
            found = gsettingsMonitorsOf(pid);
            return !found.isEmpty();
        },
        deadline))
        << "no gsettings monitor runs under Ondrel";
    // Watched from now on, so that a reused id cannot pass for the monitor.
    std::vector<std::unique_ptr<WatchedProcess>> monitors;
    for (const pid_t monitor : found) {
        monitors.push_back(std::make_unique<WatchedProcess>(monitor));
        ASSERT_TRUE(monitors.back()->isOpen());
    }

    // kill -9: no teardown runs, only the kernel can end the helpers.
    ASSERT_TRUE(ondrel.sendSignal(SIGKILL));
    ASSERT_TRUE(ondrel.waitForExit(deadline));
    for (const auto &monitor : monitors)
        EXPECT_TRUE(monitor->waitForExit(deadline)) << "gsettings monitor " << monitor->pid() << " outlived Ondrel";
}

TEST_F(OndrelHelpers, ALaunchInstallsOndrelsOwnDesktopEntryThatStartsTheRunningProgram)
{
    OndrelProcess &ondrel = startOndrel();
    ASSERT_TRUE(ondrel.isStarted());
    ASSERT_TRUE(waitForLaunched(ondrel.pid()));
    const QString applications = desktop().dataHome() + QStringLiteral("/applications");
    const QString entry = applications + QStringLiteral("/app.ferrick.Ondrel.desktop");
    ASSERT_TRUE(QFileInfo::exists(entry)) << entry.toStdString();
    EXPECT_TRUE(runOnDesktop(QStringLiteral("desktop-file-validate"), {entry}));
    const QString running = QFileInfo(QStringLiteral("/proc/%1/exe").arg(ondrel.pid())).symLinkTarget();
    EXPECT_EQ(platform::XdgAutostartEntry(applications, QStringLiteral("app.ferrick.Ondrel.desktop")).read().command,
              QStringList{running});
    QFile text(entry);
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    // GNOME lists the per-application notification switch only for an entry that says it notifies.
    EXPECT_TRUE(text.readAll().contains("\nX-GNOME-UsesNotifications=true\n"));
    const QImage icon(desktop().dataHome() + QStringLiteral("/icons/hicolor/256x256/apps/app.ferrick.Ondrel.png"));
    EXPECT_EQ(icon.size(), QSize(256, 256));
}

} // namespace

} // namespace ferrick::e2e
