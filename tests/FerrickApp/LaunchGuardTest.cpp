#include "FerrickApp/CrashWatchdog.h"
#include "FerrickApp/LaunchGuard.h"
#include "FerrickApp/QuitHooks.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ferrick;
using namespace ferrick::app;

namespace {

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

const QString bundle = QStringLiteral("/opt/Ondrel.app");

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
    inputs.dataDirectory = [&] {
        resolved = true;
        return data.path();
    };
    LaunchGuardState::lastExit = core::LastExit{};
    EXPECT_EQ(LaunchGuard::begin(inputs), LaunchGuardOutcome{});
    EXPECT_FALSE(resolved);
    EXPECT_FALSE(QDir(data.path() + QStringLiteral("/launch-guard")).exists());
    EXPECT_FALSE(LaunchGuardState::lastExit.has_value()) << "the state is stored in every path";
    EXPECT_EQ(QuitHooks::descriptor(), -1);
}

TEST(LaunchGuard, UnresolvableDataDirectoryGivesTheDefaultOutcome)
{
    LaunchGuard::Inputs inputs;
    inputs.bundlePath = QStringLiteral("/opt/Ondrel.app");
    inputs.dataDirectory = []() -> QString { throw std::runtime_error("no home"); };
    EXPECT_EQ(LaunchGuard::begin(inputs), LaunchGuardOutcome{});
    EXPECT_EQ(QuitHooks::descriptor(), -1);
}

TEST(CrashWatchdog, PassesEveryValueAsAPositionalParameter)
{
    CrashWatchdogConfig config;
    config.startedAt = 1'700'000'123.9;
    config.bundlePath = QStringLiteral("/opt/My \"Apps\"/$(rm -rf x)/Ondrel.app");
    config.opener = QStringLiteral("/opt/Ondrel.app/Contents/MacOS/ondrel-open");
    config.directory = QStringLiteral("/data/launch-guard");
    config.restart = true;
    config.crashReportsDirectory = QStringLiteral("/data/DiagnosticReports");
    config.processName = QStringLiteral("Ondrel");
    config.build = QStringLiteral("25");
    EXPECT_EQ(CrashWatchdog::arguments(config),
              (QStringList{"sh", "1700000123", config.bundlePath, config.opener, "/data/launch-guard", "1", "60",
                           "/data/DiagnosticReports", "Ondrel", "20", "25", "/bin/sleep"}));
    config.restart = false;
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
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
            ::_exit(2);
        ::close(ends[1]); // the watchdog has gone
        QuitHooks::install(ends[0]);
        QuitHooks::tellQuitting();
        QuitHooks::tellQuitting();
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

} // namespace
