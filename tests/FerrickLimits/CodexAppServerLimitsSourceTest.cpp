/*
 * These tests drive CodexAppServerLimitsSource through its decisions to start, refuse or cancel a
 * session, with a clock that moves only when a test moves it. The fixture supplies scripted
 * collaborators, and its switches are read again at each call, so a test can change them after
 * make(). decide() asks for a refresh and waits for the session to end; the logged events then
 * show which path was taken. Tests that need a session in progress hold the fetcher and call
 * refreshIfDue directly. The last test puts the source behind the merged reader.
 */
#include "FerrickLimits/CodexAppServerLimitsSource.h"
#include "FerrickLimits/CodexLimitsMergedReader.h"
#include "LimitsTestTree.h"
#include "RecordingCodexLogger.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

using namespace ferrick::limits;
using ferrick::limits::test::LimitsTestTree;
using E = CodexAppServerEvent;

namespace {

// Offers its list as it stands, in order; the source tries the candidates from the front.
class ListLocator final : public CodexBinaryLocating
{
public:
    QStringList list;
    QStringList candidates() const override { return list; }
};

class SetChecker final : public CodexBinarySignatureChecking
{
public:
    // Paths are compared as exact strings, so an entry must be spelled as in the locator's list.
    QStringList trusted;
    bool isTrusted(const QString &executable) const override { return trusted.contains(executable); }
};

/// Returns a scripted result; with `holds`, waits until released (or cancelled).
class ScriptedFetcher final : public CodexAppServerFetching
{
public:
    CodexAppServerFetchResult fetch(const QString &executable, double measuredAt,
                                    CodexAppServerCancellation &cancellation) override
    {
        std::unique_lock lock(m_mutex);
        // The path is recorded and the start announced before any waiting, so a test can tell that
        // a held session has really begun.
        executables.append(executable);
        m_started = true;
        m_changed.notify_all();
        // Without holds the condition is true at once and nothing waits. Cancelling does not
        // signal this condition variable, so a held fetch notices it only after poke() or
        // release() wakes it.
        m_changed.wait(lock, [&] { return !holds || m_released || cancellation.isCancelled(); });
        if (auto *snapshot = std::get_if<CodexLimitsSnapshot>(&result)) {
            // The stamp goes on a copy, so the scripted result can serve several sessions with
            // different times. A failure is returned as it is. Even after a cancel the scripted
            // result comes back, which leaves it to the source to drop it.
            CodexLimitsSnapshot stamped = *snapshot;
            stamped.measuredAt = measuredAt;
            return stamped;
        }
        return result;
    }
    void release()
    {
        // The flag changes under the lock, so a fetch cannot check it, miss the change and then go
        // to sleep.
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }
    /// Wakes a held fetch so it sees a cancel.
    void poke() { m_changed.notify_all(); }
    // Returns false after 30 seconds without a fetch. m_started is not reset, so this is of use
    // for the first session of a fetcher only.
    bool waitUntilStarted()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_started; });
    }

    // The time of 0 is replaced in fetch(). Tests write this and holds without the lock, so they
    // must do so while no session is running.
    CodexAppServerFetchResult result = CodexLimitsSnapshot{CodexLimitsWindow{50, 300, 9e9}, std::nullopt, 0};
    bool holds = false;
    QStringList executables;

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_started = false;
    bool m_released = false;
};

// Fixture with the feature switched on, normal power and three trusted candidates. A test changes
// what it needs, fills the store if it wants an earlier snapshot, and then calls make().
class CodexAppServerLimitsSourceTest : public ::testing::Test
{
protected:
    CodexAppServerLimitsSourceTest()
    {
        locator->list = {QStringLiteral("/a/codex"), QStringLiteral("/b/codex"), QStringLiteral("/c/codex")};
        checker->trusted = locator->list;
    }

    std::shared_ptr<CodexAppServerLimitsSource> make()
    {
        CodexAppServerLimitsSource::Collaborators c;
        // The lambdas capture the fixture and not the values, so changing enabled, lowPower or now
        // takes effect on the source's next call.
        c.isEnabled = [this] { return enabled; };
        c.locator = locator;
        c.signatureChecker = checker;
        c.fetcher = fetcher;
        // Tests open their own store on the same path, to put a snapshot there beforehand or to
        // see what was written.
        c.store = CodexAppServerSnapshotStore(storePath());
        c.isLowPower = [this] { return lowPower; };
        c.clock = [this] { return now; };
        c.logger = logger;
        source = std::make_shared<CodexAppServerLimitsSource>(std::move(c));
        return source;
    }

    QString storePath() const { return tree.path(QStringLiteral("limits/codex-app-server.json")); }

    /// One decision, then waits for the session it started.
    bool decide(std::optional<double> rolloutMeasuredAt = std::nullopt)
    {
        // True means an attempt was made, even one that found no program and never reached the
        // fetcher. The wait uses EXPECT_TRUE because ASSERT_TRUE cannot be used in a function that
        // returns a value.
        const bool started = source->refreshIfDue(rolloutMeasuredAt);
        EXPECT_TRUE(source->waitUntilIdle(30));
        return started;
    }

    LimitsTestTree tree;
    bool enabled = true;
    bool lowPower = false;
    // Time in seconds; the start value is arbitrary, as the tests use only differences from it.
    double now = 1'000'000;
    std::shared_ptr<ListLocator> locator = std::make_shared<ListLocator>();
    std::shared_ptr<SetChecker> checker = std::make_shared<SetChecker>();
    std::shared_ptr<ScriptedFetcher> fetcher = std::make_shared<ScriptedFetcher>();
    std::shared_ptr<ferrick::limits::test::RecordingCodexLogger> logger = std::make_shared<ferrick::limits::test::RecordingCodexLogger>();
    // Declared last and so destroyed first, before the fields that its lambdas read.
    std::shared_ptr<CodexAppServerLimitsSource> source;
};

TEST_F(CodexAppServerLimitsSourceTest, SuccessfulSessionKeepsAndStoresTheSnapshot)
{
    make();
    EXPECT_TRUE(decide());
    EXPECT_EQ(logger->events(), (std::vector{E::Started, E::SnapshotTaken}));
    const auto cached = source->cachedSnapshot();
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->measuredAt, now) << "stamped with the attempt time";
    // A second store object loads the snapshot, which proves that it reached the disk and not just
    // the source's memory.
    EXPECT_EQ(CodexAppServerSnapshotStore(storePath()).load(), cached);
    EXPECT_EQ(fetcher->executables, QStringList{QStringLiteral("/a/codex")});
}

TEST_F(CodexAppServerLimitsSourceTest, SwitchedOffReadsNothingAndStartsNothing)
{
    // A snapshot 10 seconds old lies ready on disk, so an empty answer below comes from the switch
    // and not from a lack of data.
    CodexAppServerSnapshotStore(storePath()).save({std::nullopt, std::nullopt, now - 10});
    enabled = false;
    make();
    EXPECT_FALSE(source->cachedSnapshot());
    EXPECT_FALSE(decide());
    EXPECT_TRUE(logger->events().empty());
}

TEST_F(CodexAppServerLimitsSourceTest, SwitchingOffCancelsARunningSession)
{
    // The session is held so that it is still running when the switch goes off. The next
    // refreshIfDue then starts nothing, but it does cancel that session. poke() lets the fetch see
    // the cancel and return.
    fetcher->holds = true;
    make();
    ASSERT_TRUE(source->refreshIfDue(std::nullopt));
    ASSERT_TRUE(fetcher->waitUntilStarted());
    EXPECT_FALSE(source->refreshIfDue(std::nullopt)) << "one session at a time";
    enabled = false;
    EXPECT_FALSE(source->refreshIfDue(std::nullopt));
    fetcher->poke();
    ASSERT_TRUE(source->waitUntilIdle(30));
    EXPECT_EQ(logger->events(), (std::vector{E::Started, E::Cancelled}));
    // Switched off, the source returns no snapshot in any case, so it has to be on again for this
    // check to say something about what was kept.
    enabled = true;
    EXPECT_FALSE(source->cachedSnapshot()) << "a result after the cancel is not kept";
}

TEST_F(CodexAppServerLimitsSourceTest, CancelledSessionDropsItsResult)
{
    fetcher->holds = true;
    make();
    ASSERT_TRUE(source->refreshIfDue(std::nullopt));
    ASSERT_TRUE(fetcher->waitUntilStarted());
    // The cancel comes before the release, so the fetch ends with a complete snapshot that arrives
    // too late. It must reach neither the memory nor the disk.
    source->cancelRunning();
    fetcher->release();
    ASSERT_TRUE(source->waitUntilIdle(30));
    EXPECT_EQ(logger->events(), (std::vector{E::Started, E::Cancelled}));
    EXPECT_FALSE(source->cachedSnapshot());
    EXPECT_FALSE(QFile::exists(storePath()));
}

TEST_F(CodexAppServerLimitsSourceTest, StoredSnapshotCountsAsARecentAttempt)
{
    // The time of the stored snapshot stands in for the last attempt, even with both windows
    // empty. At 60 seconds the try is refused; 140 seconds later the age is 200, beyond the
    // interval of 120.
    CodexAppServerSnapshotStore(storePath()).save({std::nullopt, std::nullopt, now - 60});
    make();
    EXPECT_FALSE(decide()) << "60 s is within the 120 s interval";
    now += 140;
    EXPECT_TRUE(decide());
}

TEST_F(CodexAppServerLimitsSourceTest, FreshRolloutHoldsTheSessionBack)
{
    make();
    source->noteInteraction();
    // A rollout reading 60 seconds old is fresh enough to make a session needless; one 130 seconds
    // old is not. The clock stands still between the two calls, so the refused one did not count
    // as an attempt.
    EXPECT_FALSE(decide(now - 60));
    EXPECT_TRUE(decide(now - 130));
}

TEST_F(CodexAppServerLimitsSourceTest, NotFoundLogsWithoutPause)
{
    locator->list.clear();
    make();
    EXPECT_TRUE(decide());
    EXPECT_EQ(logger->events(), (std::vector{E::NotFound}));
    // Finding no program still counts as an attempt, so the normal interval applies: refused after
    // 119 seconds, allowed at exactly 120.
    now += 119;
    EXPECT_FALSE(decide());
    now += 1;
    EXPECT_TRUE(decide()) << "the next try after the interval";
}

TEST_F(CodexAppServerLimitsSourceTest, UntrustedCandidatesAreSkippedInOrder)
{
    checker->trusted = {QStringLiteral("/c/codex")};
    make();
    EXPECT_TRUE(decide());
    // Each refused candidate is logged by itself, /a/codex and then /b/codex, before the session
    // starts with the third.
    EXPECT_EQ(logger->events(), (std::vector{E::UntrustedSignature, E::UntrustedSignature, E::Started, E::SnapshotTaken}));
    EXPECT_EQ(fetcher->executables, QStringList{QStringLiteral("/c/codex")});
}

TEST_F(CodexAppServerLimitsSourceTest, NoTrustedCandidatePausesHalfAnHour)
{
    checker->trusted.clear();
    make();
    // Both times are measured from the attempt itself. At 1799 seconds, far beyond the usual 120,
    // the source still refuses; at exactly 1800 it tries again.
    const double attempt = now;
    EXPECT_TRUE(decide());
    EXPECT_EQ(logger->events().back(), E::NoTrustedCandidate);
    now = attempt + 1799;
    EXPECT_FALSE(decide());
    now = attempt + 1800;
    EXPECT_TRUE(decide());
}

TEST_F(CodexAppServerLimitsSourceTest, FailuresMapToEventsAndOnlyLaunchFailurePauses)
{
    fetcher->result = CodexAppServerFailure::NotSignedIn;
    make();
    EXPECT_TRUE(decide());
    EXPECT_EQ(logger->events().back(), E::NotSignedIn);
    // After NotSignedIn the next try is allowed once the usual 120 seconds have passed. After
    // CouldNotLaunch even 1000 seconds are not enough, which shows the longer pause.
    now += 120;
    fetcher->result = CodexAppServerFailure::CouldNotLaunch;
    const double attempt = now;
    EXPECT_TRUE(decide());
    EXPECT_EQ(logger->events().back(), E::CouldNotLaunch);
    now = attempt + 1000;
    EXPECT_FALSE(decide());
    EXPECT_EQ(eventFor(CodexAppServerFailure::Cancelled), E::Cancelled);
    EXPECT_EQ(ferrick::core::rawValue(E::SnapshotTaken), QStringLiteral("snapshotTaken"));
}

TEST_F(CodexAppServerLimitsSourceTest, LowPowerStretchesTheInterval)
{
    lowPower = true;
    make();
    EXPECT_TRUE(decide());
    // The session before this succeeded, so the wait of 1800 seconds comes from low power and not
    // from a pause after a failure.
    now += 1799;
    EXPECT_FALSE(decide());
    now += 1;
    EXPECT_TRUE(decide());
}

// Merging

class FixedReader final : public CodexLimitsReading
{
public:
    CodexLimitsState state = LimitsNotInstalled{};
    // Counts the calls to watchingDidBegin, to show that the merged reader passes them on.
    int watched = 0;
    CodexLimitsState latest() override { return state; }
    void watchingDidBegin() override { ++watched; }
};

TEST_F(CodexAppServerLimitsSourceTest, MergedReaderGivesTheNewerReading)
{
    // The stored snapshot says 80 and the rollout readings say 10, so the result shows which side
    // won. Saving comes before make(), as a snapshot left by an earlier run would.
    const CodexLimitsSnapshot stored{CodexLimitsWindow{80, 300, 1}, std::nullopt, now - 50};
    CodexAppServerSnapshotStore(storePath()).save(stored);
    make();
    auto rollout = std::make_shared<FixedReader>();
    CodexLimitsMergedReader merged(rollout, source);

    EXPECT_EQ(merged.latest(), CodexLimitsState(LimitsAvailable<CodexLimitsSnapshot>{stored}))
        << "rollout not installed, snapshot present";
    // At 60 seconds old this loses to the stored snapshot, which is 50 seconds old; the next
    // reading has the same age and wins.
    const CodexLimitsSnapshot older{CodexLimitsWindow{10, 300, 1}, std::nullopt, now - 60};
    rollout->state = LimitsAvailable<CodexLimitsSnapshot>{older};
    EXPECT_EQ(merged.latest(), CodexLimitsState(LimitsAvailable<CodexLimitsSnapshot>{stored}));
    const CodexLimitsSnapshot tie{CodexLimitsWindow{10, 300, 1}, std::nullopt, now - 50};
    rollout->state = LimitsAvailable<CodexLimitsSnapshot>{tie};
    EXPECT_EQ(merged.latest(), rollout->state) << "a tie goes to the rollout";

    enabled = false;
    // The rollout's state is passed on even though it holds no snapshot, since the source gives
    // nothing while switched off.
    rollout->state = LimitsNoData{5.0};
    EXPECT_EQ(merged.latest(), rollout->state) << "switched off, the snapshot is not used";

    // The call reaches the rollout reader although the source is still switched off.
    merged.watchingDidBegin();
    EXPECT_EQ(rollout->watched, 1);
}

} // namespace
