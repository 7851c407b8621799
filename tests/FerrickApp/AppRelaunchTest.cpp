/*
 * Checks that relaunching an application waits for the old process to end, opens the bundle once,
 * gives up at a poll limit and refuses unusable input. The fixture builds an application folder
 * and a shell script that stands in for the opener; each call to that script appends a line to a
 * text file. Tests start a short-lived child as the old process, pass its pid to the spawn call,
 * wait for the returned script pid, then compare the exit status and the recorded lines. The last
 * test goes through the live relauncher instead and watches for a line in a launches file.
 */
#include "ShellTestSupport.h"
#include "TargetPaths.h"

#include "FerrickApp/shell/AppRelaunch.h"
#include "FerrickApp/shell/AppRelaunching.h"

#include "Platform/ChildProcess.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/wait.h>

using namespace ferrick;
using namespace ferrick::app;
using namespace ferrick::app::testsupport;

namespace {

constexpr double deadlineSeconds = 30;

/// An application folder and an opener stand-in that records, per call,
/// whether the old process was still there and its own arguments.
class AppRelaunchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        m_app = TestAppFolder::make(m_root.path(), QStringLiteral("Relaunch Me"), QStringLiteral(ONDREL_PROBE_PATH),
                                    QStringLiteral("1"));
        m_opener = m_root.path() + QStringLiteral("/opener.sh");
        QFile opener(m_opener);
        ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
        // kill -0 sends no signal and only reports whether the pid can be signalled. Appending
        // with >> matters: a second call would leave a second line, which the tests would notice.
        opener.write("#!/bin/sh\n"
                     "if kill -0 \"$OLD_PID\" 2>/dev/null; then state=alive; else state=gone; fi\n"
                     "printf '%s %s\\n' \"$state\" \"$*\" >>\"$(dirname \"$0\")/opened\"\n");
        // Closing flushes the script to disk before anything runs it; Linux also refuses to
        // execute a file that is still open for writing.
        opener.close();
        QFile::setPermissions(m_opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QString openedPath() const { return m_root.path() + QStringLiteral("/opened"); }

    /// Waits for the script (our child) and returns its exit status.
    static int exitStatusOf(pid_t script)
    {
        // This wait has to leave the child unreaped, because the waitpid below collects the status
        // and expects to get this same pid back.
        EXPECT_TRUE(waitForProcessExit(script, deadlineSeconds));
        int status = 0;
        EXPECT_EQ(::waitpid(script, &status, 0), script);
        // A script killed by a signal gives -1, which matches neither of the expected statuses, 0
        // and 1.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Each test gets a fresh fixture and so a new directory, which is why the record file is
    // absent until the opener runs.
    QTemporaryDir m_root;
    TestAppFolder m_app;
    QString m_opener;
};

TEST_F(AppRelaunchTest, WaitsForTheOldProcessThenOpensANewInstanceOnce)
{
    auto old = platform::ChildProcess::start({QStringLiteral("/bin/cat"), {}}, {});
    ASSERT_TRUE(old);
    // Set before the spawn so that the script, and the opener it runs, inherit the value.
    qputenv("OLD_PID", QByteArray::number(old->pid()));
    // cat blocks while its input is open, so the old process is certain to be alive at this point.
    const pid_t script = AppRelaunch::spawn(old->pid(), m_app.bundlePath, m_opener, 600);
    old->closeInput(); // cat ends, and is reaped at once
    ASSERT_TRUE(old->waitForExit(deadlineSeconds));
    EXPECT_EQ(exitStatusOf(script), 0);
    // Comparing the whole list proves three things: one call, made after the old process had gone,
    // with -n and the bundle path as arguments.
    EXPECT_EQ(readLines(openedPath()), QStringList{QStringLiteral("gone -n ") + m_app.bundlePath});
}

TEST_F(AppRelaunchTest, OpensAtOnceWhenTheProcessIsAlreadyGone)
{
    auto old = platform::ChildProcess::start({QStringLiteral("/bin/true"), {}}, {});
    ASSERT_TRUE(old && old->waitForExit(deadlineSeconds));
    // The pid is already reaped, so a limit of 1 is enough. OLD_PID is not set here, hence only
    // the number of lines is checked.
    const pid_t script = AppRelaunch::spawn(old->pid(), m_app.bundlePath, m_opener, 1);
    EXPECT_EQ(exitStatusOf(script), 0);
    EXPECT_EQ(readLines(openedPath()).size(), 1);
}

TEST_F(AppRelaunchTest, GivesUpAfterThePollLimitWithoutOpening)
{
    auto living = platform::ChildProcess::start({QStringLiteral("/bin/cat"), {}}, {});
    ASSERT_TRUE(living);
    // The input of cat stays open, so it outlives the single permitted poll and the script ends
    // with status 1.
    const pid_t script = AppRelaunch::spawn(living->pid(), m_app.bundlePath, m_opener, 1);
    EXPECT_EQ(exitStatusOf(script), 1);
    EXPECT_FALSE(QFile::exists(openedPath()));
}

TEST_F(AppRelaunchTest, RejectsWhatCannotBeRelaunched)
{
    const QString bareExecutable = QStringLiteral("/home/me/build/src/FerrickApp/Ondrel");
    try {
        // The test's own pid is a valid one, leaving the path as the only reason to refuse.
        AppRelaunch::spawn(::getpid(), bareExecutable, m_opener, 100);
        FAIL() << "expected notAnAppBundle";
    } catch (const AppRelaunchError &error) {
        EXPECT_EQ(error, AppRelaunchError::notAnAppBundle(bareExecutable));
    }
    EXPECT_THROW(AppRelaunch::spawn(0, m_app.bundlePath, m_opener, 100), AppRelaunchError)
        << "pid 0 would address the whole process group";
    EXPECT_THROW(AppRelaunch::spawn(::getpid(), m_root.path() + QStringLiteral("/Empty.app"), m_opener, 100),
                 AppRelaunchError)
        << "no relaunch script in that folder";
    EXPECT_FALSE(QFile::exists(openedPath()));
}

TEST(AppRelaunchError, ComparesCaseAndText)
{
    EXPECT_EQ(AppRelaunchError::cannotStart(QStringLiteral("x")), AppRelaunchError::cannotStart(QStringLiteral("x")));
    // The text is equal on both sides, so only the differing case can make these unequal.
    EXPECT_FALSE(AppRelaunchError::cannotStart(QStringLiteral("x")) == AppRelaunchError::notAnAppBundle(QStringLiteral("x")));
    EXPECT_FALSE(AppRelaunchError::cannotStart(QStringLiteral("x")) == AppRelaunchError::cannotStart(QStringLiteral("y")));
}

TEST_F(AppRelaunchTest, LiveRelauncherStartsTheProgramThroughTheRealOpener)
{
    QTemporaryDir data;
    qputenv("ONDREL_CRASH_WATCHDOG", "off");
    // The launches file read below is looked up in this same directory.
    qputenv("PROBE_DIR", m_root.path().toLocal8Bit());
    qputenv("PROBE_ACTIONS", "quit");
    auto old = platform::ChildProcess::start({QStringLiteral("/bin/true"), {}}, {});
    ASSERT_TRUE(old && old->waitForExit(deadlineSeconds));
    LiveAppRelauncher().relaunch(old->pid(), m_app.bundlePath);
    const QString launches = m_root.path() + QStringLiteral("/launches");
    // The file appears before the probe's line is in it: wait for the line.
    EXPECT_TRUE(waitForFiles({m_root.path()}, [&] { return !readLines(launches).isEmpty(); }, deadlineSeconds));
    // Waiting stops at the first line, so the count is checked separately to catch a double
    // launch.
    EXPECT_EQ(readLines(launches).size(), 1);
    // The environment is shared by the whole test process, and children started by later tests
    // would inherit these values.
    qunsetenv("ONDREL_CRASH_WATCHDOG");
    qunsetenv("PROBE_DIR");
    qunsetenv("PROBE_ACTIONS");
}

} // namespace
