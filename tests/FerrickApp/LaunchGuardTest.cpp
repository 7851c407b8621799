/*
 * Checks the launch guard at three levels. Some tests call LaunchGuard, CrashWatchdog and
 * QuitHooks in the test process, others run the real crash-watchdog.sh on a temporary folder, and
 * the rest fork so that handlers, signals and blocking calls end a child instead of the test run.
 * The script tests pass the end of a run through standard input, then read what the script left in
 * "runs" and "last-exit" back through LaunchGuardFiles and LaunchGuardPolicy, so the shell writer
 * and the C++ reader are held to one format. Lock tests hold "runs.lock" themselves and must
 * release it at the right step.
 */
#include "FerrickApp/shell/CrashWatchdog.h"
#include "TargetPaths.h"
#include "FerrickApp/shell/LaunchGuard.h"
#include "FerrickApp/shell/QuitHooks.h"
#include "FerrickApp/shell/AppFeedback.h"

#include "FerrickCore/LaunchGuardFiles.h"
#include "FerrickCore/LaunchGuardPolicy.h"

#include "Platform/ApplicationBundle.h"
#include "Platform/ChildProcess.h"
#include "Platform/fake/CaptureLogSink.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ferrick;
using namespace ferrick::app;

namespace {

// A file that can't be opened reads as empty, so in a failure message a missing file and an empty
// one look the same.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One call of LaunchGuard::isArmed() with its expected answer. The arguments and the environment
// are plain values, so no row depends on how the test program itself was started.
struct ArmedRow {
    const char *name;
    QString bundlePath;
    QStringList arguments;
    QMap<QString, QString> environment;
    bool armed;
};

/// Test names and failure messages show the row's name.
void PrintTo(const ArmedRow &row, std::ostream *out) { *out << row.name; }

class LaunchGuardIsArmed : public ::testing::TestWithParam<ArmedRow>
{
};

TEST_P(LaunchGuardIsArmed, NeedsAnApplicationFolderAndNoOptOut)
{
    const ArmedRow &row = GetParam();
    EXPECT_EQ(LaunchGuard::isArmed(row.bundlePath, row.arguments, row.environment), row.armed);
}

// Shared by the rows that vary only the arguments or the environment, so a false there can't come
// from the path.
const QString bundle = QStringLiteral("/opt/Ondrel.app");

// The last three rows fix how the variable is compared: exactly "off" disarms the guard, while
// "OFF" and an empty value leave it armed.
INSTANTIATE_TEST_SUITE_P(
    Cases, LaunchGuardIsArmed,
    ::testing::Values(
        ArmedRow{"ApplicationFolder", bundle, {"/opt/Ondrel.app/Contents/MacOS/Ondrel"}, {}, true},
        ArmedRow{"BareExecutable", "/home/me/build", {}, {}, false},
        ArmedRow{"NoCrashWatchdogArgument", bundle, {"Ondrel", "--no-crash-watchdog"}, {}, false},
        ArmedRow{"EnvironmentOff", bundle, {}, {{"ONDREL_CRASH_WATCHDOG", "off"}}, false},
        ArmedRow{"EnvironmentUpperCaseOffStaysArmed", bundle, {}, {{"ONDREL_CRASH_WATCHDOG", "OFF"}}, true},
        ArmedRow{"EnvironmentEmptyStaysArmed", bundle, {}, {{"ONDREL_CRASH_WATCHDOG", ""}}, true}),
    [](const auto &info) { return std::string(info.param.name); });

// The build is the last blank-separated field of a line in "runs", so a blank inside it would
// split the record. "7 beta<tab>2" becomes "7_beta_2", and a value that isn't text, even the
// number 25, becomes "0".
TEST(LaunchGuard, SanitisesTheBuildIntoOneField)
{
    EXPECT_EQ(LaunchGuard::sanitisedBuild(QStringLiteral("25")), QStringLiteral("25"));
    EXPECT_EQ(LaunchGuard::sanitisedBuild(QStringLiteral("7 beta\t2")), QStringLiteral("7_beta_2"));
    EXPECT_EQ(LaunchGuard::sanitisedBuild(QVariant()), QStringLiteral("0"));
    EXPECT_EQ(LaunchGuard::sanitisedBuild(QVariant(qint64(25))), QStringLiteral("0")) << "only text counts";
}

TEST(LaunchGuard, UnarmedLaunchRecordsNothingAndStartsNoWatchdog)
{
    QTemporaryDir data;
    LaunchGuard::Inputs inputs;
    inputs.bundlePath = QStringLiteral("/home/me/build/src/FerrickApp");
    inputs.now = 1'700'000'000;
    bool resolved = false;
    // Notes whether begin() asks for the folder at all: an unarmed launch must decide before it
    // resolves any path.
    inputs.dataDirectory = [&] {
        resolved = true;
        return data.path();
    };
    // Seeds a value first, so the has_value() check below shows that begin() cleared it and not
    // merely that nobody had set it.
    LaunchGuardState::lastExit = core::LastExit{};
    EXPECT_EQ(LaunchGuard::begin(inputs), LaunchGuardOutcome{});
    EXPECT_FALSE(resolved);
    EXPECT_FALSE(QDir(data.path() + QStringLiteral("/launch-guard")).exists());
    EXPECT_FALSE(LaunchGuardState::lastExit.has_value()) << "the state is stored in every path";
    // With no watchdog started, the quit hooks hold no descriptor to write to, which they show as
    // -1.
    EXPECT_EQ(QuitHooks::descriptor(), -1);
}

TEST(LaunchGuard, UnresolvableDataDirectoryGivesTheDefaultOutcome)
{
    LaunchGuard::Inputs inputs;
    inputs.bundlePath = QStringLiteral("/opt/Ondrel.app");
    // The return type is spelled out because a body that only throws would be deduced as void. The
    // exception must end inside begin(): the launch goes on with the default outcome and without
    // hooks.
    inputs.dataDirectory = []() -> QString { throw std::runtime_error("no home"); };
    EXPECT_EQ(LaunchGuard::begin(inputs), LaunchGuardOutcome{});
    EXPECT_EQ(QuitHooks::descriptor(), -1);
}

TEST(CrashWatchdog, PassesEveryValueAsAPositionalParameter)
{
    CrashWatchdogConfig config;
    // The fraction is there to show truncation: 1700000123.9 must be passed as "1700000123", not
    // rounded up to ...124.
    config.startedAt = 1'700'000'123.9;
    // Quotes, a blank and a command substitution in the path must arrive unchanged as one
    // argument. They would be split or run if the path were pasted into shell text.
    config.bundlePath = QStringLiteral("/opt/My \"Apps\"/$(rm -rf x)/Ondrel.app");
    config.opener = QStringLiteral("/opt/Ondrel.app/Contents/MacOS/ondrel-open");
    config.directory = QStringLiteral("/data/launch-guard");
    config.restart = true;
    config.crashReportsDirectory = QStringLiteral("/data/DiagnosticReports");
    config.processName = QStringLiteral("Ondrel");
    config.build = QStringLiteral("25");
    config.processID = 31337;
    // "60", "20" and "/bin/sleep" are the config's defaults for the restart interval, the report
    // wait and the sleeper, as the test sets none of them. The order is a contract with the
    // script, and startWatchdogScript() below repeats it by hand, so a change here has to be made
    // there and in the script too.
    EXPECT_EQ(CrashWatchdog::arguments(config),
              (QStringList{"sh", "1700000123", config.bundlePath, config.opener, "/data/launch-guard", "1", "60",
                           "/data/DiagnosticReports", "Ondrel", "20", "25", "/bin/sleep", "31337"}));
    config.restart = false;
    // Index 5 is the restart flag, counting "sh" as index 0; false must be sent as "0" and not
    // left out, or every later parameter would move up by one.
    EXPECT_EQ(CrashWatchdog::arguments(config).at(5), QStringLiteral("0"));
}

TEST(CrashWatchdog, MissingScriptIsAnErrorAndStartsNothing)
{
    CrashWatchdogConfig config;
    config.scriptPath = QStringLiteral("/nonexistent/crash-watchdog.sh");
    EXPECT_THROW(CrashWatchdog::spawn(config), CrashWatchdogError);
}

TEST(QuitHooks, WritingToAWatchdogThatDiedDoesNotRaiseSigpipe)
{
    // In a child, so the hooks and the default SIGPIPE action stay out of the test process.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGPIPE, SIG_DFL);
        // Writing to a stream socket whose peer is closed raises SIGPIPE unless the writer
        // prevents it. With the default action set above, that signal would end the child, and the
        // parent would see it in the wait status.
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
            ::_exit(2);
        ::close(ends[1]); // the watchdog has gone
        QuitHooks::install(ends[0]);
        // Two calls, so that a repeated notice after the first failed write is covered as well.
        QuitHooks::tellQuitting();
        QuitHooks::tellQuitting();
        ::_exit(0);
    }
    // Exit status 2 means the socket pair could not be made; a signal means that a write was not
    // shielded.
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// ---- The watchdog script against what it may find in its folder -------------

/// The process id of the runs the script is told about.
constexpr qint64 watchedPid = 4242;

/// Runs the watchdog script once for a run of process `watchedPid` that started
/// at `start`; `input` is what Ondrel sent ("q\n" for an orderly quit, nothing
/// for a crash). Reports are looked for in `reports` without waiting; crashed
/// runs are not reopened.
std::unique_ptr<platform::ChildProcess> startWatchdogScript(const QString &guardFolder, const QString &reports,
                                                            qint64 start, const QByteArray &input,
                                                            const QStringList &environment = {})
{
    platform::ChildProcess::Options options;
    options.executable = QStringLiteral("/usr/bin/env");
    // env takes leading NAME=value entries as variables for the command that follows, so these
    // must come before "/bin/sh".
    options.arguments = environment;
    // After the script path come the same parameters, in the same order, as
    // CrashWatchdog::arguments() gives after "sh". The first "0" turns reopening off, the second
    // one sets the report wait to nothing, and "/bin/true" replaces the sleeper so that no
    // throttling takes time.
    options.arguments += {QStringLiteral("/bin/sh"), QStringLiteral(ONDREL_SHELL_SCRIPTS_DIR "/crash-watchdog.sh"),
                         QString::number(start),
                         QStringLiteral("/nonexistent/Probe.app"),
                         QStringLiteral("/bin/false"),
                         guardFolder,
                         QStringLiteral("0"),
                         QStringLiteral("60"),
                         reports,
                         QStringLiteral("Probe"),
                         QStringLiteral("0"),
                         QStringLiteral("7_beta"),
                         QStringLiteral("/bin/true"),
                         QString::number(watchedPid)};
    // The caller gets null when the process can't be started and must check for it before using
    // the result.
    auto script = platform::ChildProcess::start(options, {});
    if (!script)
        return nullptr;
    if (!input.isEmpty())
        script->write(input, 10);
    // Needed even when nothing was written: the end of input without a "q" is what a crash looks
    // like to the script.
    script->closeInput();
    return script;
}

/// The script's exit status once it ended; none when it blocked for 30 s.
std::optional<platform::ChildExitStatus> finishWatchdogScript(platform::ChildProcess &script)
{
    // A script that hangs is ended here so it can't outlive the test. The empty result is unequal
    // to any exit status, so the callers' comparisons fail instead of waiting forever.
    if (!script.waitForExit(30)) {
        script.terminate(1);
        script.waitForExit(10);
        return std::nullopt; // it blocked
    }
    return script.exitStatus();
}

/// startWatchdogScript(), then finishWatchdogScript().
std::optional<platform::ChildExitStatus> runWatchdogScript(const QString &guardFolder, const QString &reports,
                                                           qint64 start, const QByteArray &input)
{
    const auto script = startWatchdogScript(guardFolder, reports, start, input);
    // A script that didn't start gives the same empty result as one that blocked.
    if (!script)
        return std::nullopt;
    return finishWatchdogScript(*script);
}

/// Whether a child process of `parent` runs the program named `name` (its /proc comm).
bool runsChild(pid_t parent, const QByteArray &name)
{
    // The listing also holds folders that aren't processes, and a process may end before its stat
    // file is opened. Both cases fail to open and are skipped.
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (comm) state ppid …"; the name may hold blanks and parentheses.
        const QByteArray text = stat.readAll();
        // Taking the first "(" and the last ")" keeps a name such as "a) b" whole.
        const qsizetype open = text.indexOf('(');
        const qsizetype close = text.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        // Skips the ") " after the name, so index 0 is the state and index 1 the parent. "812
        // (flock) S 640 ..." gives the name "flock" and the parent 640.
        const QList<QByteArray> rest = text.mid(close + 2).split(' ');
        if (text.mid(open + 1, close - open - 1) == name && rest.size() > 1 && rest.at(1).toInt() == parent)
            return true;
    }
    return false;
}

// Gives each test its own guard and report folders. "runs" itself is not created, so a test starts
// without any recorded run unless it writes some.
class WatchdogScript : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(guardFolder));
        ASSERT_TRUE(QDir().mkpath(reports));
    }
    // Returns void because the ASSERT macros need it; a failed ASSERT leaves only this helper, not
    // the calling test.
    void writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    // Must stay the first member: the paths below are built from it in declaration order, and its
    // destructor removes the whole tree.
    QTemporaryDir temp;
    QString guardFolder = temp.filePath(QStringLiteral("data/launch-guard"));
    QString reports = temp.filePath(QStringLiteral("data/DiagnosticReports"));
    QString runsPath = guardFolder + QStringLiteral("/runs");
    // Read once per test, so the start times given to the script and the expected ones come from
    // the same second.
    qint64 now = QDateTime::currentSecsSinceEpoch();
};

// The torn record has two numbers, no letter and no line end. A record appended straight behind it
// would run into it and be lost, so the script has to begin a new line first.
TEST_F(WatchdogScript, RecordAfterATornLineSurvivesAndThreeCrashesStartSafeMode)
{
    // Two short crashes, then a third run's record torn by an interrupted write.
    writeFile(runsPath, QStringLiteral("%1 %2 x 7_beta\n%3 %4 x 7_beta\n%5 %6")
                            .arg(now - 300).arg(now - 295).arg(now - 200).arg(now - 195).arg(now - 100).arg(now - 9)
                            .toUtf8());
    // The name carries this run's start and process id, which makes the ending a crash; without a
    // matching report it would be recorded as a kill.
    writeFile(reports + QStringLiteral("/Probe-%1-%2.ips").arg(now - 20).arg(watchedPid),
              "{\n  \"signal\" : \"SIGSEGV\"\n}\n");

    EXPECT_EQ(runWatchdogScript(guardFolder, reports, now - 20, {}),
              (platform::ChildExitStatus{platform::ChildExitStatus::Kind::Exited, 0}));

    const QList<core::LaunchRun> runs = core::LaunchGuardFiles{guardFolder}.readRuns();
    // Two whole old records and the new one; the torn one must not be read as a run.
    ASSERT_EQ(runs.size(), 3) << QString::fromUtf8(readAll(runsPath)).toStdString();
    EXPECT_EQ(runs.last().start, double(now - 20));
    EXPECT_EQ(runs.last().ending, core::LaunchRun::Ending::Unexpected);
    EXPECT_EQ(core::LaunchGuardPolicy::mode(runs, QStringLiteral("7_beta"), double(now + 1)), core::LaunchMode::Safe);
}

TEST_F(WatchdogScript, TwoWatchdogsEndingTogetherEachKeepTheirRunLine)
{
    // A third watchdog holds the lock of "runs" while these two end.
    const QByteArray lockPath = QFile::encodeName(guardFolder + QStringLiteral("/runs.lock"));
    // O_CLOEXEC matters for the test's own logic. A flock belongs to the open file description, so
    // a copy inherited by the scripts would keep the lock after close(held), and they would wait
    // for themselves.
    const int held = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const auto first = startWatchdogScript(guardFolder, reports, now - 40, "q\n");
    const auto second = startWatchdogScript(guardFolder, reports, now - 20, "q\n");
    ASSERT_TRUE(first && second);

    // Both wait for the lock before they touch the file.
    const QDateTime deadline = QDateTime::currentDateTime().addSecs(30);
    // Polls until both scripts have a flock child, which shows that they are waiting. It gives up
    // at the deadline or as soon as either script ends, so a script that ignores the lock fails
    // the check below quickly.
    while (!(runsChild(first->pid(), "flock") && runsChild(second->pid(), "flock"))
           && QDateTime::currentDateTime() < deadline && !first->waitForExit(0) && !second->waitForExit(0))
        QThread::msleep(10);
    EXPECT_TRUE(runsChild(first->pid(), "flock") && runsChild(second->pid(), "flock"))
        << "the watchdogs did not wait for the lock";
    // Still under the lock: nothing may have been written before it was obtained.
    EXPECT_FALSE(QFileInfo::exists(runsPath));
    ::close(held);

    const platform::ChildExitStatus ended{platform::ChildExitStatus::Kind::Exited, 0};
    EXPECT_EQ(finishWatchdogScript(*first), ended);
    EXPECT_EQ(finishWatchdogScript(*second), ended);
    QList<double> starts;
    for (const core::LaunchRun &run : core::LaunchGuardFiles{guardFolder}.readRuns())
        starts.append(run.start);
    // Either script may get the lock first, so the order of the lines isn't fixed. What counts is
    // that the second writer kept the first one's line.
    std::sort(starts.begin(), starts.end());
    EXPECT_EQ(starts, (QList<double>{double(now - 40), double(now - 20)})) << QString::fromUtf8(readAll(runsPath)).toStdString();
}

// A lock on "runs" held past the wait (its holder stuck) never costs the run
// its line: it is appended without the lock, and the file is not rewritten.
TEST_F(WatchdogScript, ALockHeldPastTheWaitStillKeepsTheRunLine)
{
    writeFile(runsPath, QStringLiteral("%1 %2 q 7_beta\n").arg(now - 300).arg(now - 200).toUtf8());
    const QByteArray lockPath = QFile::encodeName(guardFolder + QStringLiteral("/runs.lock"));
    const int held = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    // Shortens the script's wait for the lock. The lock is released only after the script has
    // ended, so the script can't have obtained it.
    const auto script = startWatchdogScript(guardFolder, reports, now - 20, "q\n", {QStringLiteral("ONDREL_RUNS_LOCK_WAIT=1")});
    ASSERT_TRUE(script);
    EXPECT_EQ(finishWatchdogScript(*script), (platform::ChildExitStatus{platform::ChildExitStatus::Kind::Exited, 0}));
    ::close(held);
    QList<double> starts;
    for (const core::LaunchRun &run : core::LaunchGuardFiles{guardFolder}.readRuns())
        starts.append(run.start);
    // Not sorted, unlike above: the old line has to stay in front and the new one has to follow
    // it.
    EXPECT_EQ(starts, (QList<double>{double(now - 300), double(now - 20)})) << QString::fromUtf8(readAll(runsPath)).toStdString();
}

// A run ended by the system (no report) while the lock stays held past the
// wait is still recorded as such, never as a crash that counts towards safe
// mode: its letter is changed in place, and every other line stays.
TEST_F(WatchdogScript, AKillWhileTheLockIsHeldPastTheWaitIsStillNoCrash)
{
    // Two short crashes come first on purpose. A third crash would mean safe mode, as in the torn
    // line test, so a kill wrongly counted as a crash would show in the mode.
    writeFile(runsPath, QStringLiteral("%1 %2 x 7_beta\n%3 %4 x 7_beta\n").arg(now - 300).arg(now - 295).arg(now - 200).arg(now - 195).toUtf8());
    const QByteArray lockPath = QFile::encodeName(guardFolder + QStringLiteral("/runs.lock"));
    const int held = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    // Empty input and no report file together stand for a run that the system killed.
    const auto script = startWatchdogScript(guardFolder, reports, now - 20, {}, {QStringLiteral("ONDREL_RUNS_LOCK_WAIT=1")});
    ASSERT_TRUE(script);
    EXPECT_EQ(finishWatchdogScript(*script), (platform::ChildExitStatus{platform::ChildExitStatus::Kind::Exited, 0}));
    ::close(held);

    const QList<core::LaunchRun> runs = core::LaunchGuardFiles{guardFolder}.readRuns();
    ASSERT_EQ(runs.size(), 3) << QString::fromUtf8(readAll(runsPath)).toStdString();
    // The two older lines must keep their letters, which shows that the change in place hit only
    // the new line.
    EXPECT_EQ(runs.at(0).ending, core::LaunchRun::Ending::Unexpected);
    EXPECT_EQ(runs.at(1).ending, core::LaunchRun::Ending::Unexpected);
    EXPECT_EQ(runs.at(2).start, double(now - 20));
    EXPECT_EQ(runs.at(2).ending, core::LaunchRun::Ending::Killed) << QString::fromUtf8(readAll(runsPath)).toStdString();
    EXPECT_EQ(core::LaunchGuardPolicy::mode(runs, QStringLiteral("7_beta"), double(now + 1)), core::LaunchMode::Normal);
    // "last-exit" has to be written as well, although the lock on "runs" was never obtained.
    const std::optional<core::LastExit> last = core::LaunchGuardFiles{guardFolder}.readLastExit();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->kind, core::LastExit::Kind::Killed);
}

// A report file found after a run ended, and whether it belongs to that run. The name is a
// function because the start time is known only once the test runs.
struct ReportRow {
    const char *name;
    /// The report's name for a run of process `watchedPid` that started at `start`.
    std::function<QString(qint64 start)> reportName;
    bool isThisRunsReport;
};

void PrintTo(const ReportRow &row, std::ostream *out)
{
    *out << row.name;
}

// Adds the parameter through WithParamInterface because WatchdogScript already derives from Test;
// TestWithParam would bring in a second Test base.
class WatchdogScriptReports : public WatchdogScript, public ::testing::WithParamInterface<ReportRow>
{
};

TEST_P(WatchdogScriptReports, TakeOnlyTheRunsOwnReportSoAKillAfterAnotherRunsCrashIsAKill)
{
    const qint64 start = now - 20;
    // Written now, after this run started, as when a crashed run is reopened in
    // the second its report was written and the reopened run is killed.
    const QString report = reports + QLatin1Char('/') + GetParam().reportName(start);
    // The content and the time of writing are alike for every row, so only the file name can tell
    // whose report it is.
    writeFile(report, "{\n  \"signal\" : \"SIGBUS\"\n}\n");

    EXPECT_EQ(runWatchdogScript(guardFolder, reports, start, {}),
              (platform::ChildExitStatus{platform::ChildExitStatus::Kind::Exited, 0}));

    const QList<core::LaunchRun> runs = core::LaunchGuardFiles{guardFolder}.readRuns();
    ASSERT_EQ(runs.size(), 1);
    // "last-exit" must exist in both cases; only its kind, signal and report path differ.
    const std::optional<core::LastExit> lastExit = core::LaunchGuardFiles{guardFolder}.readLastExit();
    ASSERT_TRUE(lastExit);
    const QString lastExitText = QString::fromUtf8(readAll(guardFolder + QStringLiteral("/last-exit")));
    if (GetParam().isThisRunsReport) {
        EXPECT_EQ(runs.first().ending, core::LaunchRun::Ending::Unexpected);
        EXPECT_EQ(lastExit->kind, core::LastExit::Kind::Crash);
        EXPECT_EQ(lastExit->signal, QStringLiteral("SIGBUS"));
        EXPECT_TRUE(lastExitText.contains(QStringLiteral("\nreport=") + report + QLatin1Char('\n')));
    } else {
        EXPECT_EQ(runs.first().ending, core::LaunchRun::Ending::Killed);
        EXPECT_EQ(lastExit->kind, core::LastExit::Kind::Killed);
        EXPECT_EQ(lastExit->signal, std::nullopt);
        // A kill still writes the report line, with nothing after the "=", and it is the last line
        // of the file.
        EXPECT_TRUE(lastExitText.endsWith(QStringLiteral("\nreport=\n"))) << lastExitText.toStdString();
    }
}

// Start and process id must both match. For a start of 1700000000 only "Probe-1700000000-4242.ips"
// is this run's report; the last row has the same second but process 4243 and must be passed over.
INSTANTIATE_TEST_SUITE_P(
    Cases, WatchdogScriptReports,
    ::testing::Values(
        ReportRow{"ThisRunsReport",
                  [](qint64 start) { return QStringLiteral("Probe-%1-%2.ips").arg(start).arg(watchedPid); }, true},
        ReportRow{"AnEarlierRunsReport",
                  [](qint64 start) { return QStringLiteral("Probe-%1-%2.ips").arg(start - 70).arg(watchedPid + 1); },
                  false},
        ReportRow{"AnotherProcessOfTheSameSecond",
                  [](qint64 start) { return QStringLiteral("Probe-%1-%2.ips").arg(start).arg(watchedPid + 1); },
                  false}),
    [](const auto &info) { return std::string(info.param.name); });

// Something other than a regular file in the place of "runs"; prepare() puts it at the given path.
struct UnusableRuns {
    const char *name;
    std::function<void(const QString &runsPath)> prepare;
};

class WatchdogScriptUnusableRuns : public WatchdogScript, public ::testing::WithParamInterface<UnusableRuns>
{
};

TEST_P(WatchdogScriptUnusableRuns, EndsWithStatusOneInsteadOfBlockingOrWritingInside)
{
    GetParam().prepare(runsPath);
    // Tries an orderly quit and a crash against the same object, so the first round must leave it
    // as it was for the second.
    for (const QByteArray &input : {QByteArray("q\n"), QByteArray()}) {
        EXPECT_EQ(runWatchdogScript(guardFolder, reports, now - 20, input),
                  (platform::ChildExitStatus{platform::ChildExitStatus::Kind::Exited, 1}))
            << "input \"" << input.trimmed().constData() << "\"";
    }
    // The script must not replace the object with a regular file of its own either.
    EXPECT_FALSE(QFileInfo(runsPath).isFile());
    // This matters for the folder row: mv onto an existing folder puts the file inside it and
    // reports success, so a rewrite by rename would seem to work while the record was lost.
    EXPECT_TRUE(QDir(runsPath).isEmpty()) << "nothing was moved into a runs folder";
}

// Opening a named pipe blocks until the other end is opened, so a script that doesn't check the
// file type would hang on the first row.
INSTANTIATE_TEST_SUITE_P(
    Cases, WatchdogScriptUnusableRuns,
    ::testing::Values(UnusableRuns{"NamedPipe", [](const QString &path) { ::mkfifo(QFile::encodeName(path).constData(), 0600); }},
                      UnusableRuns{"Folder", [](const QString &path) { QDir().mkpath(path); }}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- Launch guard files that disable crash protection ------------------------

struct BrokenGuardFiles {
    const char *name;
    /// Puts something unusable into the data folder; returns the path it names.
    std::function<QString(const QString &dataDirectory)> prepare;
    const char *problem; ///< how the problem ends, after the path
};

// Each row breaks one path in the data folder; the launch must go on in normal mode and name that
// path as the reason.
class LaunchGuardBrokenFiles : public ::testing::TestWithParam<BrokenGuardFiles>
{
};

// Run in a child process: begin() installs process-wide crash handlers. The
// child ends itself with SIGALRM if anything blocks on a named pipe.
TEST_P(LaunchGuardBrokenFiles, AreLoggedAsErrorsAndReportedInTheFeedbackWithoutBlocking)
{
    // Made before the fork, so both processes know the path. The child leaves through _exit(),
    // which runs no destructors, so only the parent removes the folder.
    QTemporaryDir data;
    const QString named = GetParam().prepare(data.path());
    // The whole message is compared, for example "Crash protection is off:
    // <data>/launch-guard/runs is not a regular file".
    const QString expected = QStringLiteral("Crash protection is off: ") + named + QLatin1String(GetParam().problem);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::alarm(20);
        // Installed before begin(), or the error logged there would be missed.
        platform::CaptureLogSink::Installed log;
        LaunchGuard::Inputs inputs;
        // The path only has to look like an application folder for the guard to be armed; nothing
        // is created there.
        inputs.bundlePath = data.path() + QStringLiteral("/Probe.app");
        inputs.now = double(QDateTime::currentSecsSinceEpoch());
        inputs.dataDirectory = [&] { return data.path(); };
        const LaunchGuardOutcome outcome = LaunchGuard::begin(inputs);
        // The exit codes 3, 4 and 5 tell the parent which check failed: the outcome and the stored
        // problem, the log, or the feedback text.
        if (outcome.mode != core::LaunchMode::Normal || LaunchGuardState::problem != expected)
            ::_exit(3);
        if (!log->contains(platform::LogLevel::Error, expected))
            ::_exit(4);
        // The problem must stand on a line of its own, indented by two blanks under "Problems:",
        // so a mention elsewhere in the report doesn't count.
        if (!AppFeedback::baseReport(platform::ApplicationBundle()).body().contains(
                QStringLiteral("\nProblems:\n  ") + expected + QLatin1Char('\n')))
            ::_exit(5);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << (WIFSIGNALED(status) ? "blocked (or crashed), signal " + std::to_string(WTERMSIG(status))
                                : "failed check " + std::to_string(WEXITSTATUS(status)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LaunchGuardBrokenFiles,
    ::testing::Values(
        BrokenGuardFiles{"FolderIsAFile",
                         [](const QString &data) {
                             const QString path = data + QStringLiteral("/launch-guard");
                             // Opening for writing is enough to create the empty file, which is
                             // closed when the lambda returns.
                             QFile file(path);
                             file.open(QIODevice::WriteOnly);
                             return path;
                         },
                         " is not a folder"},
        BrokenGuardFiles{"RunsIsAFolder",
                         [](const QString &data) {
                             const QString path = data + QStringLiteral("/launch-guard/runs");
                             // Also creates "launch-guard" above it, so the folder itself is fine
                             // and only "runs" is at fault.
                             QDir().mkpath(path);
                             return path;
                         },
                         " is not a regular file"},
        BrokenGuardFiles{"RunsIsANamedPipe",
                         [](const QString &data) {
                             const QString path = data + QStringLiteral("/launch-guard/runs");
                             // mkfifo doesn't create parent folders, so this has to come first.
                             QDir().mkpath(data + QStringLiteral("/launch-guard"));
                             ::mkfifo(QFile::encodeName(path).constData(), 0600);
                             return path;
                         },
                         " is not a regular file"},
        BrokenGuardFiles{"LastExitIsANamedPipe",
                         [](const QString &data) {
                             // Here "runs" is merely absent, which is no problem in itself, so the
                             // message must name "last-exit".
                             const QString path = data + QStringLiteral("/launch-guard/last-exit");
                             QDir().mkpath(data + QStringLiteral("/launch-guard"));
                             ::mkfifo(QFile::encodeName(path).constData(), 0600);
                             return path;
                         },
                         " is not a regular file"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
