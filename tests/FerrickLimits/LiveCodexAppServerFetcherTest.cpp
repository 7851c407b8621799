/*
 * Runs a fetcher against a fake server, a real child process whose path is compiled in, and checks
 * both the result and that no process stays behind. The behaviour name and the file paths go to
 * the fake as arguments; it writes its own process id to the first file and that of a child it
 * starts to the second. The helpers read these files back and ask the kernel whether the processes
 * still exist. The table covers sessions that run to an answer or a failure; the single tests
 * cover launch failure, cancelling before and during a session, and the form of the first request.
 */
#include "FerrickLimits/LiveCodexAppServerFetcher.h"
#include "LimitsTestTree.h"
#include "TargetPaths.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <future>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

using namespace ferrick::limits;
using ferrick::limits::test::LimitsTestTree;

namespace {

const QString fakeServer = QStringLiteral(FAKE_CODEX_APP_SERVER);

/// The fake's process id, from the file it writes at start; 0 when none.
qint64 fakePid(const QString &pidFile)
{
    QFile file(pidFile);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    // Text that is not a number also gives 0, so a file that exists but is still empty reads as
    // "no process yet" and a caller polling for a value above 0 goes on waiting.
    return file.readAll().trimmed().toLongLong();
}

/// True when the process is gone: no pidfd can be opened for it and /proc has
/// no entry (a zombie would still have one).
bool isGone(qint64 pid)
{
    // The descriptor only proves that the process exists; it is closed at once so that repeated
    // polling does not use up descriptors.
    const long fd = ::syscall(SYS_pidfd_open, pid_t(pid), 0);
    if (fd >= 0) {
        ::close(int(fd));
        return false;
    }
    // A failed open is not proof enough, as it can have other causes, such as no free descriptor
    // or a kernel without this call. So /proc has the last word.
    return !QFile::exists(QStringLiteral("/proc/%1").arg(pid));
}

/// Waits for a condition another process brings about (the fake's pid file).
bool waitFor(const std::function<bool()> &condition)
{
    // The steady clock keeps the 30 s right even when the wall clock is set meanwhile.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The condition is tested before the deadline, so one that already holds succeeds without
    // waiting. It runs many times and must bear being repeated.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// One row of the table, filled by position: {"SilentAfterInitialize", "silent-after-init",
// F::RequestTimedOut, 0, 30, 1.0} allows 30 s for the initialize step and 1 s for the request
// after it.
struct FetchCase {
    const char *name;
    const char *behaviour;
    std::optional<CodexAppServerFailure> failure; // none: a snapshot
    // Compared only in rows that expect a snapshot; the time-out rows pass 0 just to reach the
    // limits behind it.
    double primaryPercent = 42;
    // Generous unless the row is about the limit: a loaded machine may be slow
    // to start the fake.
    double initializeTimeout = 30;
    double requestTimeout = 30;
};

class LiveCodexAppServerFetcherTable : public ::testing::TestWithParam<FetchCase>
{
};

TEST_P(LiveCodexAppServerFetcherTable, EndsWithTheExpectedResultAndNoChild)
{
    const FetchCase row = GetParam();
    LimitsTestTree tree;
    const QString pidFile = tree.path(QStringLiteral("pid"));
    const QString childPidFile = tree.path(QStringLiteral("child-pid"));
    // A grace of 0.2 s lets the stubborn row show the SIGKILL after twice the grace.
    LiveCodexAppServerFetcher fetcher({QString::fromUtf8(row.behaviour), pidFile, childPidFile},
                                      row.initializeTimeout, row.requestTimeout, 0.2);
    CodexAppServerCancellation cancellation;
    // The 1234.5 is the time of measurement handed in, which must come back unchanged as
    // measuredAt. It has an exact binary form, so comparing with EXPECT_EQ is sound.
    const CodexAppServerFetchResult result = fetcher.fetch(fakeServer, 1234.5, cancellation);

    if (row.failure) {
        // Has to be an ASSERT: std::get on the other alternative would throw. The same goes for
        // the snapshot branch and for the primary window dereferenced there.
        ASSERT_TRUE(std::holds_alternative<CodexAppServerFailure>(result));
        EXPECT_EQ(int(std::get<CodexAppServerFailure>(result)), int(*row.failure));
    } else {
        ASSERT_TRUE(std::holds_alternative<CodexLimitsSnapshot>(result));
        const auto &snapshot = std::get<CodexLimitsSnapshot>(result);
        EXPECT_EQ(snapshot.measuredAt, 1234.5);
        ASSERT_TRUE(snapshot.primary);
        EXPECT_EQ(snapshot.primary->usedPercent, row.primaryPercent);
    }
    const qint64 pid = fakePid(pidFile);
    // Without this check a fake that never ran would pass, because process id 0 has no /proc entry
    // and so counts as gone.
    ASSERT_GT(pid, 0) << "the fake did not start";
    // Asked once, without waiting: the fetcher must have reaped its child before fetch returns,
    // since a zombie would still be found in /proc.
    EXPECT_TRUE(isGone(pid)) << "child " << pid << " left behind";
    // What the server started itself is ended with it (reaped by init, hence the wait).
    const qint64 grandchild = fakePid(childPidFile);
    ASSERT_GT(grandchild, 0) << "the fake started no child of its own";
    // The outcome is kept before the clean-up kill below, which would otherwise turn a failure
    // into a pass.
    const bool grandchildGone = waitFor([&] { return isGone(grandchild); });
    if (!grandchildGone)
        ::kill(pid_t(grandchild), SIGKILL);
    EXPECT_TRUE(grandchildGone) << "the server's own child " << grandchild << " outlived the session";
}

using F = CodexAppServerFailure;
// The first string becomes part of the test's name, where GoogleTest allows no hyphens, hence
// "ByLimitId" beside "by-limit-id". That row expects 99 instead of the default 42. Rows that
// expect a time-out cut only the limit in question to 1 s, so they end soon while the other limit
// stays generous.
INSTANTIATE_TEST_SUITE_P(
    Behaviours, LiveCodexAppServerFetcherTable,
    ::testing::Values(FetchCase{"Answers", "answers", std::nullopt}, FetchCase{"ByLimitId", "by-limit-id", std::nullopt, 99},
                      FetchCase{"NotificationsFirst", "notifications", std::nullopt},
                      FetchCase{"SplitLines", "split", std::nullopt}, FetchCase{"JoinedLines", "joined", std::nullopt},
                      FetchCase{"IgnoresEndOfInputAndTerm", "stubborn", std::nullopt},
                      FetchCase{"StringIds", "string-ids", F::InitializeTimedOut, 0, 1.0},
                      FetchCase{"Silence", "silence", F::InitializeTimedOut, 0, 1.0},
                      FetchCase{"SilentAfterInitialize", "silent-after-init", F::RequestTimedOut, 0, 30, 1.0},
                      FetchCase{"InitializeError", "init-error", F::NoUsableAnswer},
                      FetchCase{"NotSignedIn", "not-signed-in", F::NotSignedIn},
                      FetchCase{"OtherError", "rate-limit-error", F::NoUsableAnswer},
                      FetchCase{"NoWindow", "no-window", F::NoUsableAnswer},
                      FetchCase{"ExitsEarly", "exit-early", F::NoUsableAnswer},
                      FetchCase{"TwoMebibytesUnbroken", "flood", F::NoUsableAnswer}),
    [](const auto &info) { return std::string(info.param.name); });

// Two ways to fail before any session exists, a path with no file and a file holding plain data,
// must give the same failure. One fetcher and one cancellation serve both calls, so a failed
// launch must leave them usable.
TEST(LiveCodexAppServerFetcher, ProgramThatCannotBeLaunched)
{
    LimitsTestTree tree;
    LiveCodexAppServerFetcher fetcher({}, 1, 1, 0.2);
    CodexAppServerCancellation cancellation;
    EXPECT_EQ(fetcher.fetch(tree.path(QStringLiteral("missing")), 0, cancellation),
              CodexAppServerFetchResult(CodexAppServerFailure::CouldNotLaunch));
    const QString notExecutable = tree.write(QStringLiteral("plain"), "data");
    EXPECT_EQ(fetcher.fetch(notExecutable, 0, cancellation), CodexAppServerFetchResult(CodexAppServerFailure::CouldNotLaunch));
}

TEST(LiveCodexAppServerFetcher, CancelBeforeLaunchStartsNothing)
{
    LimitsTestTree tree;
    const QString pidFile = tree.path(QStringLiteral("pid"));
    LiveCodexAppServerFetcher fetcher({QStringLiteral("answers"), pidFile}, 1, 1, 0.2);
    CodexAppServerCancellation cancellation;
    // Set before fetch is called, so the fetcher has to look at the cancellation before it
    // launches anything.
    cancellation.cancel();
    EXPECT_EQ(fetcher.fetch(fakeServer, 0, cancellation), CodexAppServerFetchResult(CodexAppServerFailure::Cancelled));
    // The fake writes this file when it starts, so its absence shows that no process ran, not
    // merely that one was ended quickly.
    EXPECT_FALSE(QFile::exists(pidFile));
}

TEST(LiveCodexAppServerFetcher, CancelMidSessionKillsTheChildAtOnce)
{
    LimitsTestTree tree;
    const QString pidFile = tree.path(QStringLiteral("pid"));
    // A child that never answers and ignores SIGTERM, with limits so long that
    // only the kill can end the fetch before the test's deadline.
    const QString childPidFile = tree.path(QStringLiteral("child-pid"));
    LiveCodexAppServerFetcher fetcher({QStringLiteral("hang"), pidFile, childPidFile}, 600, 600, 600);
    CodexAppServerCancellation cancellation;
    // The task holds the fetcher, the cancellation and the paths by reference, so the thread must
    // be joined before these locals go. The future is taken before the task is moved into the
    // thread.
    std::packaged_task<CodexAppServerFetchResult()> task([&] { return fetcher.fetch(fakeServer, 0, cancellation); });
    auto result = task.get_future();
    std::thread session(std::move(task));
    // Waiting for the process id makes sure the cancel meets a running child; earlier it might
    // only repeat the cancel-before-launch case.
    ASSERT_TRUE(waitFor([&] { return fakePid(pidFile) > 0; }));
    cancellation.cancel();
    const bool ended = result.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    if (!ended)
        ::kill(pid_t(fakePid(pidFile)), SIGKILL); // do not leave the test hanging
    // Joined before the assertions below, which may return early while the thread still uses the
    // locals.
    session.join();
    ASSERT_TRUE(ended);
    EXPECT_EQ(result.get(), CodexAppServerFetchResult(CodexAppServerFailure::Cancelled));
    EXPECT_TRUE(isGone(fakePid(pidFile)));
    const qint64 grandchild = fakePid(childPidFile);
    const bool grandchildGone = waitFor([&] { return isGone(grandchild); });
    if (!grandchildGone)
        ::kill(pid_t(grandchild), SIGKILL);
    EXPECT_TRUE(grandchildGone) << "the server's own child outlived the cancel";
}

TEST(LiveCodexAppServerFetcher, InitializeRequestIsOneCompactObject)
{
    const QByteArray line = LiveCodexAppServerFetcher({}, 1, 1, 1).initializeRequest();
    // No space at all may appear, which works as a test of compact form only while no value in the
    // request contains one.
    EXPECT_FALSE(line.contains(' '));
    EXPECT_FALSE(line.contains('\n'));
    // Malformed text gives an empty object here, so the value checks below fail instead of
    // crashing.
    const QJsonObject object = QJsonDocument::fromJson(line).object();
    // toInt gives 0 for anything but a number, so an id sent as the string "1" would fail too.
    EXPECT_EQ(object.value("id").toInt(), 1);
    EXPECT_EQ(object.value("method").toString(), QStringLiteral("initialize"));
    EXPECT_FALSE(object.contains("jsonrpc"));
    const QJsonObject info = object.value("params").toObject().value("clientInfo").toObject();
    EXPECT_EQ(info.value("name").toString(), QStringLiteral("ondrel"));
    EXPECT_EQ(info.value("title").toString(), QStringLiteral("Ondrel"));
    EXPECT_EQ(info.value("version").toString(), QStringLiteral("1"));
}

} // namespace
