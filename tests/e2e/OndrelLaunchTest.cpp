// The real Ondrel on a private desktop: it starts, stays, and ends the way it
// was asked to, and the launch guard's run records say how it ended.
#include "FileWait.h"
#include "PrivateDesktopTest.h"

#include "FerrickCore/LastExit.h"
#include "FerrickCore/LaunchGuardFiles.h"
#include "FerrickCore/LaunchRun.h"

#include "Platform/ApplicationBundle.h"
#include "Platform/XdgAutostartEntry.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <memory>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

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
        const QList<QByteArray> arguments = commandLineOf(pid);
        if (arguments.size() > 1 && QFileInfo(QString::fromLocal8Bit(arguments.at(0))).fileName() == QLatin1String("gsettings")
            && arguments.at(1) == "monitor")
            monitors.append(pid);
    }
    return monitors;
}

/// True when a regular file (not a link) is at `path` and holds `needle`; never
/// opens a pipe or a link.
bool holdsWrittenFile(const QString &path, const QByteArray &needle)
{
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isFile())
        return false;
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.readAll().contains(needle);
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
    // Written beside the launch, the icon first.
    ASSERT_TRUE(windows().waitUntil([&] { return holdsWrittenFile(entry, "[Desktop Entry]"); }, deadline))
        << entry.toStdString();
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

TEST_F(OndrelHelpers, AKillOfTheRunReopenedAfterACrashIsAKillAndReopensNothing)
{
    const core::LaunchGuardFiles files = core::LaunchGuardFiles::inDataDirectory(desktop().ondrelDataDirectory());
    OndrelProcess &crashed = startOndrel();
    ASSERT_TRUE(crashed.isStarted());
    ASSERT_TRUE(waitForLaunched(crashed.pid()));
    ASSERT_TRUE(crashed.sendSignal(SIGSEGV));
    ASSERT_TRUE(crashed.waitForExit(deadline));
    const auto reportLine = waitForLineInFile(
        files.lastExitPath(), [](const QString &line) { return line.startsWith(QStringLiteral("report=/")); },
        deadline);
    ASSERT_TRUE(reportLine) << "no crash recorded in " << files.lastExitPath().toStdString();
    const QString report = reportLine->mid(int(qstrlen("report=")));

    // Opened again, as a person or the watchdog does after a crash.
    OndrelProcess &reopened = startOndrel();
    ASSERT_TRUE(reopened.isStarted());
    ASSERT_TRUE(waitForLaunched(reopened.pid()));
    // The crashed run's report written in a second this run had already
    // started: so it is when the watchdog reopens at once a run that crashed a
    // minute or more after its start.
    ASSERT_EQ(::utime(QFile::encodeName(report).constData(), nullptr), 0) << report.toStdString();
    const pid_t reopenedPid = reopened.pid();
    ASSERT_TRUE(reopened.sendSignal(SIGKILL));
    ASSERT_TRUE(reopened.waitForExit(deadline));

    // The watchdog relabels the run "k" once it has waited in vain for the
    // run's own report.
    const auto killed = waitForLineInFile(
        files.runsPath(),
        [](const QString &line) {
            const auto run = core::LaunchRun::parse(line);
            return run && run->ending == core::LaunchRun::Ending::Killed;
        },
        2 * deadline);
    ASSERT_TRUE(killed) << "the kill was not recorded as one:\n"
                        << readFileLines(files.runsPath()).join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(files.readRuns().size(), 2);
    ASSERT_TRUE(windows().waitUntil(
        [&] {
            const std::optional<core::LastExit> last = files.readLastExit();
            return last && last->kind == core::LastExit::Kind::Killed;
        },
        deadline))
        << readFileLines(files.lastExitPath()).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(files.readLastExit()->signal, std::nullopt);

    // Its watchdog ends without opening Ondrel again. (The crashed run's own
    // may still wait to reopen: both runs may have started in one second.)
    std::vector<std::unique_ptr<WatchedProcess>> watchdogs;
    for (const pid_t pid : watchdogsOfRun(qint64(core::LaunchRun::parse(*killed)->start), reopenedPid))
        watchdogs.push_back(std::make_unique<WatchedProcess>(pid));
    for (const auto &watchdog : watchdogs)
        EXPECT_TRUE(watchdog->waitForExit(deadline)) << "watchdog " << watchdog->pid() << " still runs";
    EXPECT_EQ(runningOndrels(), QList<pid_t>()) << "Ondrel was opened again";
}

TEST_F(OndrelHelpers, TheEntrysCommandRunWhileOndrelRunsShowsItsHubAndStartsNoSecondOndrel)
{
    OndrelProcess &ondrel = startOndrel();
    ASSERT_TRUE(ondrel.isStarted());
    ASSERT_TRUE(waitForLaunched(ondrel.pid()));
    const QString applications = desktop().dataHome() + QStringLiteral("/applications");
    const QString entry = applications + QStringLiteral("/app.ferrick.Ondrel.desktop");
    ASSERT_TRUE(windows().waitUntil([&] { return holdsWrittenFile(entry, "[Desktop Entry]"); }, deadline))
        << entry.toStdString();
    const QStringList command =
        platform::XdgAutostartEntry(applications, QStringLiteral("app.ferrick.Ondrel.desktop")).read().command;
    ASSERT_FALSE(command.isEmpty());

    // The open hub: a frameless window of Ondrel's far larger than its compact surface.
    const pid_t pid = ondrel.pid();
    const auto isOpenHub = [pid](const WindowInfo &w) {
        return w.pid == pid && w.isViewable && w.isFrameless() && w.geometry.width() > 400 && w.geometry.height() > 300;
    };
    ASSERT_FALSE(windows().waitForWindow(isOpenHub, 0s)) << windows().describeAll().toStdString();

    // Run twice, as a person clicks the launcher again: each ends by itself, at once and with status 0.
    for (int run = 1; run <= 2; ++run)
        ASSERT_TRUE(runOnDesktop(command.first(), command.mid(1))) << "start " << run;
    const auto hub = windows().waitForWindow(isOpenHub, deadline);
    saveScreenshot(QStringLiteral("hub-shown-by-a-second-start"));
    ASSERT_TRUE(hub) << windows().describeAll().toStdString();
    EXPECT_EQ(runningOndrels(), QList<pid_t>{pid});
}

enum class Intruder { NamedPipe, Link };

struct IntruderRow {
    const char *name;
    const char *path; ///< below the data home
    Intruder intruder;
};

void PrintTo(const IntruderRow &row, std::ostream *out)
{
    *out << row.name;
}

class OndrelEntryIntruder : public PrivateDesktopTest, public ::testing::WithParamInterface<IntruderRow>
{
};

TEST_P(OndrelEntryIntruder, LeavesOndrelStartingAndIsReplacedNeverWrittenThrough)
{
    const IntruderRow &row = GetParam();
    const QString dataHome = desktop().dataHome();
    const QString entry = dataHome + QStringLiteral("/applications/app.ferrick.Ondrel.desktop");
    const QString shelfEntry = dataHome + QStringLiteral("/applications/app.ferrick.Ondrel.AddToShelf.desktop");
    const QString icon = dataHome + QStringLiteral("/icons/hicolor/256x256/apps/app.ferrick.Ondrel.png");
    const QString target = dataHome + QLatin1Char('/') + QLatin1String(row.path);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(target).path()));
    const QString victim = desktop().homePath() + QStringLiteral("/.profile");
    {
        QFile file(victim);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("precious\n");
    }
    if (row.intruder == Intruder::NamedPipe)
        ASSERT_EQ(::mkfifo(QFile::encodeName(target).constData(), 0600), 0);
    else
        ASSERT_TRUE(QFile::link(victim, target));

    OndrelProcess &ondrel = startOndrel();
    ASSERT_TRUE(ondrel.isStarted());
    ASSERT_TRUE(waitForLaunched(ondrel.pid())) << "Ondrel did not finish starting";
    // The shelf writes its entry in its launch step, the application entry and
    // icon are written beside the launch.
    EXPECT_TRUE(windows().waitUntil(
        [&] {
            return holdsWrittenFile(entry, "\nX-GNOME-UsesNotifications=true\n")
                && holdsWrittenFile(shelfEntry, "ondrel-add-to-shelf");
        },
        deadline))
        << "entries not written";
    EXPECT_FALSE(QFileInfo(icon).isSymLink());
    EXPECT_EQ(QImage(icon).size(), QSize(256, 256));
    QFile file(victim);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("precious\n"));
}

INSTANTIATE_TEST_SUITE_P(
    Paths, OndrelEntryIntruder,
    ::testing::Values(
        IntruderRow{"NamedPipeAtTheEntry", "applications/app.ferrick.Ondrel.desktop", Intruder::NamedPipe},
        IntruderRow{"NamedPipeAtTheIcon", "icons/hicolor/256x256/apps/app.ferrick.Ondrel.png", Intruder::NamedPipe},
        IntruderRow{"LinkAtTheEntry", "applications/app.ferrick.Ondrel.desktop", Intruder::Link},
        IntruderRow{"LinkAtTheIcon", "icons/hicolor/256x256/apps/app.ferrick.Ondrel.png", Intruder::Link},
        IntruderRow{"LinkAtTheShelfEntry", "applications/app.ferrick.Ondrel.AddToShelf.desktop", Intruder::Link}),
    [](const ::testing::TestParamInfo<IntruderRow> &info) { return std::string(info.param.name); });

} // namespace

} // namespace ferrick::e2e
