/*
 * Runs the assembled Codex limits reader against a fake app server copied into a temporary home. A
 * call to latest() answers at once from the rollout files and may start a session in the
 * background; the tests then wait on the shared source until it is idle and look at the logged
 * events, the stored snapshot and the next answer. Reader and test reach the same source because
 * sources are shared by store path. The remaining tests cover that sharing, the choice of root
 * folders and the low-power setting, and start no session.
 */
#include "FerrickLimits/CodexLimitsAssembly.h"
#include "FerrickLimits/CodexLimitsReader.h"
#include "FerrickLimits/LimitsRoots.h"
#include "FerrickLimits/LiveCodexAppServerFetcher.h"
#include "LimitsTestTree.h"
#include "RecordingCodexLogger.h"
#include "Platform/fake/CaptureLogSink.h"
#include "Platform/fake/MemoryDefaultsStore.h"
#include "Platform/PowerSaverMode.h"
#include "TargetPaths.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <mutex>
#include <thread>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace ferrick::limits;
using ferrick::limits::test::LimitsTestTree;
using ferrick::platform::MemoryDefaultsStore;
using E = CodexAppServerEvent;

namespace {

// Seconds since 1970 with milliseconds as the fraction, the same scale as measuredAt and the file
// times it is compared with.
double wallNow()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

/// A temporary home with the fake app server installed as ~/.local/bin/codex
/// and that folder on PATH, the live switch on.
class CodexLimitsAssemblyLive : public ::testing::Test
{
protected:
    // The settings are made here but nothing is started, so a test can still change the behaviour,
    // the logger or a timeout before it calls live().
    void SetUp() override
    {
        const QString bin = tree.makeFolder(QStringLiteral("home/.local/bin"));
        ::chmod(QFile::encodeName(bin).constData(), 0755);
        program = QDir(bin).filePath(QStringLiteral("codex"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(FAKE_CODEX_APP_SERVER), program));
        ::chmod(QFile::encodeName(program).constData(), 0755);
        defaults.setValue(CodexAppServerLimitsSource::enabledDefaultsKey, true);
        environment.home = tree.path(QStringLiteral("home"));
        // The first PATH entry does not exist, so the search has to carry on past it to reach the
        // program.
        environment.path = QStringLiteral("/nonexistent:") + bin;
        environment.fetchArguments = ferrick::limits::LiveCodexAppServerFetcher::defaultArguments();
        environment.initializeTimeout = 20;
        environment.requestTimeout = 20;
        environment.terminationGrace = 0.2;
        environment.logger = logger;
    }

    // Written beside the copied program, so the choice belongs to this test's tree alone. Call it
    // before latest(), which is what starts the program.
    void setBehaviour(const char *behaviour)
    {
        QFile file(program + QStringLiteral(".behaviour"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(behaviour);
    }

    QString storePath() const { return LimitsRoots::codexSnapshotFile(tree.path(QStringLiteral("data"))); }
    // Asks for the source by the same store path that the tests give to live(), and so gets the
    // object the reader uses. With another path, waitUntilIdle would watch a source that has
    // nothing running.
    std::shared_ptr<CodexAppServerLimitsSource> source()
    {
        return CodexLimitsAssembly::sharedSource(storePath(), defaults, environment);
    }

    // Declared first and therefore destroyed last, after the members that hold paths into it.
    LimitsTestTree tree;
    QString program;
    MemoryDefaultsStore defaults;
    std::shared_ptr<ferrick::limits::test::RecordingCodexLogger> logger = std::make_shared<ferrick::limits::test::RecordingCodexLogger>();
    CodexLimitsAssembly::Environment environment;
};

TEST_F(CodexLimitsAssemblyLive, SessionTakesASnapshotAndTheNewerReadingWins)
{
    setBehaviour("answers");
    // Taken before anything runs, so it is a lower bound for the snapshot's time and a base for
    // dating the rollout file 1000 s older.
    const double before = wallNow();
    tree.write(QStringLiteral("home/.codex/sessions/2026/01/02/rollout-x.jsonl"),
               R"({"rate_limits":{"primary":{"used_percent":3,"window_minutes":300,"resets_at":1}}})" "\n", before - 1000);
    auto reader = CodexLimitsAssembly::live(std::nullopt, storePath(), defaults, environment);
    // This first answer can only come from the rollout, as no snapshot is stored yet; the same
    // call sets off the session awaited below.
    const auto first = reader->latest();
    EXPECT_EQ(availableSnapshot<CodexLimitsSnapshot>(first)->primary->usedPercent, 3) << "no snapshot yet";
    ASSERT_TRUE(source()->waitUntilIdle(60));
    EXPECT_EQ(logger->events(), (std::vector{E::Started, E::SnapshotTaken}));

    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(storePath()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Both readings exist now. The rollout is dated before - 1000 and the snapshot no earlier than
    // before, so 42 replaces 3.
    const auto merged = availableSnapshot<CodexLimitsSnapshot>(reader->latest());
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->primary->usedPercent, 42) << "the app-server snapshot is newer";
    EXPECT_GE(merged->measuredAt, before);

    // Only the file's modification time changes, to 5 s after the snapshot, and that alone turns
    // the choice back to 3.
    LimitsTestTree::setModified(tree.path(QStringLiteral("home/.codex/sessions/2026/01/02/rollout-x.jsonl")),
                                merged->measuredAt + 5);
    EXPECT_EQ(availableSnapshot<CodexLimitsSnapshot>(reader->latest())->primary->usedPercent, 3)
        << "a newer rollout wins";
}

TEST_F(CodexLimitsAssemblyLive, TheLogNamesEventsOnly)
{
    setBehaviour("not-signed-in");
    ferrick::platform::CaptureLogSink::Installed capture;
    // Replaces the recording logger with the one that writes to the real log, before live() is
    // called, so the run reaches the capturing sink.
    environment.logger = std::make_shared<LoggerCodexAppServerLogger>();
    auto reader = CodexLimitsAssembly::live(std::nullopt, storePath(), defaults, environment);
    reader->latest();
    ASSERT_TRUE(source()->waitUntilIdle(60));
    const auto records = capture->records();
    // An exact count, so any further record fails the test as well as a wrong one; it also guards
    // the indexing below.
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records[0].message, QStringLiteral("started"));
    EXPECT_EQ(records[1].message, QStringLiteral("notSignedIn"));
    EXPECT_EQ(records[1].subsystem, QStringLiteral("app.ferrick"));
    EXPECT_EQ(records[1].category, QStringLiteral("codex-limits"));
    for (const auto &record : records)
        EXPECT_FALSE(record.message.contains(QStringLiteral("Log In"))) << "the child's error text is not logged";
}

TEST_F(CodexLimitsAssemblyLive, GroupWritableProgramIsNotRunAndPauses)
{
    // The program would answer if it were run, so the absence of its pid file comes from the
    // refusal and not from the fake's behaviour.
    setBehaviour("answers");
    ::chmod(QFile::encodeName(program).constData(), 0775);
    auto reader = CodexLimitsAssembly::live(std::nullopt, storePath(), defaults, environment);
    const double before = wallNow();
    reader->latest();
    ASSERT_TRUE(source()->waitUntilIdle(60));
    // The first event stands for the one candidate that was refused, the second for the search
    // ending with none left.
    EXPECT_EQ(logger->events(), (std::vector{E::UntrustedSignature, E::NoTrustedCandidate}));
    ASSERT_TRUE(source()->pausedUntil());
    // The pause is counted from a moment after before was taken, so before + 1800 is the least it
    // can be.
    EXPECT_GE(*source()->pausedUntil(), before + 1800);
    EXPECT_FALSE(QFile::exists(program + QStringLiteral(".pid"))) << "the program never ran";
}

TEST_F(CodexLimitsAssemblyLive, SwitchingOffCancelsAHangingSession)
{
    setBehaviour("hang");
    environment.terminationGrace = 600; // only the kill can end it promptly
    auto reader = CodexLimitsAssembly::live(std::nullopt, storePath(), defaults, environment);
    reader->latest();
    const QString pidFile = program + QStringLiteral(".pid");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Waits for the pid file so that the cancel meets a running child and not one yet to start.
    // The steady clock keeps the 30 s limit unaffected by changes to the system time.
    while (!QFile::exists(pidFile) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_TRUE(QFile::exists(pidFile));
    QFile file(pidFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const pid_t pid = pid_t(file.readAll().trimmed().toLong());

    // What the settings page does: store false, then cancel every start.
    defaults.setValue(CodexAppServerLimitsSource::enabledDefaultsKey, false);
    // The switch already reads false when the cancel arrives.
    CodexLimitsAssembly::cancelRunningStarts();
    ASSERT_TRUE(source()->waitUntilIdle(30));
    EXPECT_EQ(logger->events(), (std::vector{E::Started, E::Cancelled}));
    // A child that has ended but was not waited for still has its /proc entry, so this shows that
    // it was reaped as well as killed.
    EXPECT_FALSE(QFile::exists(QStringLiteral("/proc/%1").arg(pid)));
    // Asks the kernel directly: pidfd_open returns -1 when no process has that pid.
    EXPECT_LT(::syscall(SYS_pidfd_open, pid, 0), 0);
}

TEST(CodexLimitsAssembly, SessionsRootOverrideGivesThePlainReader)
{
    LimitsTestTree tree;
    MemoryDefaultsStore defaults;
    auto reader = CodexLimitsAssembly::live(tree.path(QStringLiteral("sessions")),
                                            tree.path(QStringLiteral("store.json")), defaults);
    // The cast looks at the concrete type: with a sessions root given, live() returns the rollout
    // reader itself with no app-server source around it.
    EXPECT_NE(dynamic_cast<CodexLimitsReader *>(reader.get()), nullptr);
}

TEST(CodexLimitsAssembly, OneSourcePerCleanedStorePath)
{
    LimitsTestTree tree;
    MemoryDefaultsStore defaults;
    CodexLimitsAssembly::Environment environment;
    const auto a = CodexLimitsAssembly::sharedSource(tree.path(QStringLiteral("limits/s.json")), defaults, environment);
    const auto b = CodexLimitsAssembly::sharedSource(tree.path(QStringLiteral("x/../limits/s.json")), defaults, environment);
    const auto c = CodexLimitsAssembly::sharedSource(tree.path(QStringLiteral("limits/t.json")), defaults, environment);
    // Comparing shared pointers compares addresses, so a and b must be one object. The x/.. part
    // drops out when the path is cleaned, which makes both paths limits/s.json.
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
}

TEST(LimitsRoots, OverrideFromEnvironmentOrALiveOwner)
{
    MemoryDefaultsStore defaults;
    const QString key = LimitsRoots::codexRootDefaultsKey;
    // The last argument stands in for the check whether a process is alive, so no real pid
    // matters.
    const auto resolve = [&](const QMap<QString, QString> &env, bool alive) {
        return LimitsRoots::rootOverride(env, defaults, LimitsRoots::codexRootEnvironmentKey, key,
                                         [alive](qint64) { return alive; });
    };
    // The environment value holds even with no living owner, but it must be absolute: the relative
    // one is refused although the owner check would say yes.
    EXPECT_EQ(resolve({{LimitsRoots::codexRootEnvironmentKey, QStringLiteral("/env/root")}}, false), QStringLiteral("/env/root"));
    EXPECT_FALSE(resolve({{LimitsRoots::codexRootEnvironmentKey, QStringLiteral("relative")}}, true));
    defaults.setValue(key, QStringLiteral("/stored"));
    // The owner's pid is kept under the same key with "OwnerPID" added, and the stored root counts
    // only while that process lives.
    defaults.setValue(key + QStringLiteral("OwnerPID"), qint64(1234));
    EXPECT_EQ(resolve({}, true), QStringLiteral("/stored"));
    EXPECT_FALSE(resolve({}, false)) << "its owner has gone";
    // The Codex root is still stored at this point and must not leak into the Claude one, which
    // falls back to the folder under the home.
    EXPECT_EQ(LimitsRoots::claudeProjectsRoot({}, defaults, QStringLiteral("/h"), [](qint64) { return false; }),
              QStringLiteral("/h/.claude/projects"));
}

} // namespace

namespace {

// Two independent flags, so the test can tell saving power apart from running hot.
struct SetPowerState final : ferrick::platform::PowerSaverMode {
    bool saving = false;
    bool hot = false;
    bool isActive() const override { return saving; }
    bool isThermallyLimited() const override { return hot; }
};

} // namespace

TEST(CodexLimitsAssemblyEnvironment, LowPowerWhileSavingPowerOrRunningHot)
{
    EXPECT_FALSE(CodexLimitsAssembly::Environment::fromProcess().isLowPower) << "no power state: never low power";
    const std::pair<bool, bool> rows[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const auto &[saving, hot] : rows) {
        auto state = std::make_shared<SetPowerState>();
        state->saving = saving;
        state->hot = hot;
        const auto environment = CodexLimitsAssembly::Environment::fromProcess(state);
        // Makes sure a function was set before the next line calls it.
        ASSERT_TRUE(environment.isLowPower);
        // Either flag is enough, so three of the four rows expect low power. The flags are printed
        // on failure to name the row.
        EXPECT_EQ(environment.isLowPower(), saving || hot) << saving << hot;
    }
}
