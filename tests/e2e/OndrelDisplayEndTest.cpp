// The X server going away (a logout, a killed Xvfb) ends Ondrel without a
// crash: it exits, no crash report is written, and the launch guard records
// the run as ended by the system, not as a quit (it did not quit in order). Run on a desktop with its window manager and compositor, with
// the calendar service on the bus, several times over: the fault this guards
// against (a worker thread outliving what it used) showed in some runs only.
#include "CalendarSeed.h"
#include "FileWait.h"
#include "PrivateDesktopTest.h"

#include "FerrickCore/LaunchGuardFiles.h"
#include "FerrickCore/LaunchRun.h"

#include "Platform/x11/X11ErrorTrap.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <csignal>

using namespace std::chrono_literals;

namespace ferrick::e2e {

namespace {

constexpr auto deadline = 30s;

/// The desktop's X server: the one Xvfb this test started.
std::optional<pid_t> xServerOf(pid_t test)
{
    for (const pid_t pid : descendantsOf(test)) {
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "Xvfb")
            return pid;
    }
    return std::nullopt;
}

class OndrelDisplayEnd : public PrivateDesktopTest, public ::testing::WithParamInterface<int>
{
protected:
    PrivateDesktop::Options desktopOptions() const override
    {
        PrivateDesktop::Options options;
        options.compositor = true;
        return options;
    }
};

TEST_P(OndrelDisplayEnd, EndsWithoutACrashReportAndIsNoQuit)
{
    const core::LaunchGuardFiles files = core::LaunchGuardFiles::inDataDirectory(desktop().ondrelDataDirectory());
    // A calendar the desktop's calendar service serves, so its reader runs too.
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(3600);
    ASSERT_TRUE(CalendarSeed::write(desktop(), QStringLiteral("work"), QStringLiteral("Work"),
                                    CalendarSeed::vevent(QStringLiteral("e-1"), QStringLiteral("Standup"), start, 15)));
    ASSERT_TRUE(answerPermission(QStringLiteral("calendar"), true));
    OndrelProcess &ondrel = startOndrel({{QStringLiteral("--gate-no-banner")}});
    ASSERT_TRUE(ondrel.isStarted());
    ASSERT_TRUE(waitForLaunched(ondrel.pid())) << ondrel.standardError().toStdString();

    const std::optional<pid_t> server = xServerOf(::getpid());
    ASSERT_TRUE(server) << "no Xvfb found among the test's processes";
    // The test's own connections outlive the server too.
    platform::x11::installLostConnectionHandler();
    for (Display *own : {windows().display(), input().display()})
        if (own)
            XSetIOErrorExitHandler(own, [](Display *, void *) {}, nullptr);
    ASSERT_EQ(::kill(*server, SIGKILL), 0);

    ASSERT_TRUE(ondrel.waitForExit(deadline)) << "Ondrel outlived its X server";
    const platform::ChildExitStatus status = *ondrel.exitStatus();
    EXPECT_EQ(status.kind, platform::ChildExitStatus::Kind::Exited)
        << status.description().toStdString() << "\n" << ondrel.standardError().right(4000).toStdString();

    // The watchdog writes the run's line once Ondrel has gone.
    const auto line = waitForLineInFile(
        files.runsPath(), [](const QString &text) { return core::LaunchRun::parse(text).has_value(); }, deadline);
    ASSERT_TRUE(line) << "no run recorded in " << files.runsPath().toStdString();
    EXPECT_NE(core::LaunchRun::parse(*line)->ending, core::LaunchRun::Ending::Quit) << line->toStdString();
    const QStringList reports = QDir(desktop().ondrelDataDirectory() + QStringLiteral("/DiagnosticReports"))
                                    .entryList(QDir::Files);
    EXPECT_TRUE(reports.isEmpty()) << "crash report: " << reports.join(u' ').toStdString();
}

// Several runs: the fault showed in some runs only.
INSTANTIATE_TEST_SUITE_P(Runs, OndrelDisplayEnd, ::testing::Range(0, 3),
                         [](const ::testing::TestParamInfo<int> &info) { return "Run" + std::to_string(info.param); });

} // namespace
} // namespace ferrick::e2e
