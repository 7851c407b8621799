/*
 * Runs the mixer engine against a fake sound server and checks that a lane changes a program's
 * streams and later puts back exactly what it found. Applying a profile takes the streams of one
 * process, scales or mutes them and may move them; what was there before is kept in a ledger file
 * until it has been restored. Time moves by hand, so a watchdog tick happens when a test advances
 * the queue. Many tests make the server unreachable, refuse a request or change its run between
 * the taking and the putting back, which is when the ledger matters.
 */
#include "FerrickAudio/PerAppMixer.h"
#include "Platform/fake/FakeSoundServer.h"
#include "Platform/fake/ManualClock.h"

#include "MixerFakes.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ferrick::audio;
using namespace ferrick::audio::testsupport;
using ferrick::platform::FakeSoundServer;
using ferrick::platform::StreamMemoryEntry;

namespace {

// The server's volume scale is cubic, so a gain of a quarter takes the cube root, about 0.63, of
// full volume.
constexpr quint32 quarter = 41285; // 65536 × ∛0.25

class PerAppMixerTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    // Members are built in the order written: the path needs the directory, and the queue,
    // executor and combine sink maker need what stands above them.
    QString ledgerPath = dir.path() + "/held.json";
    ferrick::platform::ManualClock clock;
    ferrick::platform::ManualMainQueue queue{clock};
    std::shared_ptr<FakeSoundServer> server = std::make_shared<FakeSoundServer>();
    InlineLaneExecutor executor{queue};
    CombineSinkHAL hal{server, [] { return quint64(1000); }};
    // Matches the start time 1 that the apply helper puts in each app, so by default the processes
    // 100 and 200 are recognised as the ones meant.
    std::map<qint64, quint64> startTimes{{100, 1}, {200, 1}};
    std::shared_ptr<HeldStreamLedger> ledger = std::make_shared<HeldStreamLedger>(ledgerPath);
    // Held by pointer so that a test can drop the mixer midway, as a crash would.
    std::unique_ptr<PerAppMixer> mixer;
    quint32 a = 0, b = 0;
    StreamMemoryEntry before;

    void SetUp() override
    {
        a = server->addSink("a", "A");
        b = server->addSink("b", "B");
        before = StreamMemoryEntry{"sink-input-by-application-name:app", {1, 2}, {50000, 50000}, "", false, true};
        // The server remembers volume, mute and sink per program name and uses them for later
        // streams. A lane's changes must not stay in there, so tests compare the entry with this
        // copy.
        server->memory[before.key] = before;
        mixer = std::make_unique<PerAppMixer>(PerAppMixer::Inputs{
            server, queue, executor, hal, ledger, [this](qint64 pid) -> std::optional<quint64> {
                // Looked up in the map at each call, so a test can hand an id to another process
                // simply by changing its entry. An id not in the map has no start time.
                const auto it = startTimes.find(pid);
                return it == startTimes.end() ? std::nullopt : std::optional(it->second);
            }});
    }

    void apply(const QString &pid, float volume, bool muted = false, std::optional<QString> route = std::nullopt,
               std::optional<QString> second = std::nullopt)
    {
        // The executor does the lane's work at once but posts the result to the main queue;
        // running the queue completes the apply before the helper returns.
        mixer->apply(AppAudioProfile{pid, volume, muted, route, second}, AudioApp{pid, {}, {}, 1});
        queue.runPending();
    }
};

TEST_F(PerAppMixerTest, AGainScalesTheStreamsOwnVolumeAndReleasePutsEverythingBack)
{
    const quint32 s = server->addStream(100, "a");
    server->stream(s)->volume = {32768, 65536};
    const quint32 other = server->addStream(200, "a");
    apply("100", 0.25f);
    // Each channel is scaled from its own volume, which keeps the balance: 32768 × 0.63 gives
    // 20643 and 65536 gives 41285.
    EXPECT_EQ(server->stream(s)->volume, (std::vector<quint32>{20643, quarter}));
    EXPECT_EQ(server->stream(other)->volume, (std::vector<quint32>{65536, 65536}));
    EXPECT_EQ(server->memory[before.key], before) << "the server's memory keeps nothing of the lane";
    EXPECT_TRUE(QFile::exists(ledgerPath));

    // A gain of zero is carried out through the stream's mute flag, so the release has to undo a
    // mute as well as a volume.
    apply("100", 0.0f);
    EXPECT_TRUE(server->stream(s)->muted);

    mixer->stop("100");
    queue.runPending();
    EXPECT_EQ(server->stream(s)->volume, (std::vector<quint32>{32768, 65536}));
    EXPECT_FALSE(server->stream(s)->muted);
    EXPECT_EQ(server->memory[before.key], before);
    // The ledger file exists just as long as something is owed; its absence means that everything
    // was put back.
    EXPECT_FALSE(QFile::exists(ledgerPath));
}

TEST_F(PerAppMixerTest, ALaneTakesTheProcesssLaterStreamsToo)
{
    server->addStream(100, "a");
    apply("100", 0.25f, false, QString::number(b));
    const quint32 later = server->addStream(100, "a");
    clock.advance(0);
    // The second stream began after the apply. Within one interval it gets both the lane's sink
    // and its gain.
    queue.advance(PerAppMixer::watchdogInterval);
    EXPECT_EQ(server->stream(later)->sink, b);
    EXPECT_EQ(server->stream(later)->volume, (std::vector<quint32>{quarter, quarter}));
    ASSERT_EQ(mixer->laneDiagnostics().size(), 1);
    EXPECT_EQ(mixer->laneDiagnostics()[0].streamCount, 2);
    EXPECT_EQ(mixer->laneDiagnostics()[0].sink, QString::number(b));
}

TEST_F(PerAppMixerTest, ReleaseReturnsAStreamThatFollowedTheDefaultToTheDefaultOfThen)
{
    const quint32 followed = server->addStream(100, "a");
    const quint32 pinned = server->addStream(100, "b"); // not the default: it goes back to b
    // Two routes in a row, so that each stream is moved at least once: the first takes one from a
    // to b, the second takes both to a. What counts at release is where a stream was before the
    // lane, not its last stop.
    apply("100", 1.0f, false, QString::number(b));
    apply("100", 1.0f, false, QString::number(a));
    EXPECT_EQ(server->stream(pinned)->sink, a);
    server->addSink("c", "C");
    server->defaultSink = "c";
    mixer->stop("100");
    queue.runPending();
    // This stream was on the default when the lane took it, so it goes to the default of now, c,
    // and not back to a. The other was on b by choice and returns there.
    EXPECT_EQ(server->sinkName(server->stream(followed)->sink), QString("c"));
    EXPECT_EQ(server->stream(pinned)->sink, b);
}

TEST_F(PerAppMixerTest, APinnedSinkThatGoesAwayLeavesTheLaneOnTheDefaultWithTheRendererError)
{
    const quint32 s = server->addStream(100, "a");
    apply("100", 0.5f, false, QString::number(b));
    ASSERT_EQ(server->stream(s)->sink, b);
    server->removeSink("b"); // the server moves the stream to the default
    queue.advance(PerAppMixer::watchdogInterval);
    const MixerLaneStatus status = mixer->laneStatuses().value("100");
    // Losing the chosen sink does not end the lane. It runs on with the default as its output, and
    // the error tells that the requested one is not in use.
    EXPECT_EQ(status.phase, MixerLaneStatus::Phase::Running);
    EXPECT_EQ(status.outputDeviceID, QString::number(a));
    EXPECT_EQ(status.error, QString("Requested output renderer failed"));
    EXPECT_TRUE(mixer->hasLane("100"));
}

TEST_F(PerAppMixerTest, ALaneDoesNotTakeTheStreamsOfALaterProcessWithTheSameId)
{
    const quint32 s = server->addStream(100, "a");
    startTimes[100] = 2; // another process has the id now
    apply("100", 0.25f);
    EXPECT_EQ(server->stream(s)->volume, (std::vector<quint32>{65536, 65536}));
    // The lane exists but holds nothing: the process now has start time 2, while the app being
    // applied has 1.
    EXPECT_EQ(mixer->laneDiagnostics()[0].streamCount, 0);
}

TEST_F(PerAppMixerTest, ARefusedPutBackIsTriedAgain)
{
    const quint32 s = server->addStream(100, "a");
    apply("100", 1.0f, false, QString::number(b));
    server->refusedMoveTargets.insert(a);
    mixer->stop("100");
    queue.runPending();
    EXPECT_EQ(server->stream(s)->sink, b);
    // The stop has ended the lane for its user, but the refused move is still owed. The lane stays
    // on as retiring until a later tick succeeds.
    EXPECT_TRUE(mixer->hasRetiringLanes());
    server->refusedMoveTargets.clear();
    queue.advance(PerAppMixer::watchdogInterval);
    EXPECT_EQ(server->stream(s)->sink, a);
    EXPECT_FALSE(mixer->hasRetiringLanes());
}

TEST_F(PerAppMixerTest, APutBackAfterTheServerStartedAgainLeavesAnotherProgramsStreamAlone)
{
    const quint32 s = server->addStream(100, "a");
    apply("100", 0.25f);
    server->reachable = false;
    mixer->stop("100");
    queue.runPending();
    ASSERT_TRUE(ledger->owes());
    // The server numbered another program's stream as ours was.
    server->stream(s)->pid = 200;
    // The stream still has the lane's scaled volume, 41285 on both channels. A put-back by stream
    // number alone would raise it to 65536, which the comparison below would show.
    const std::vector<quint32> theirs = server->stream(s)->volume;
    server->reachable = true;
    queue.advance(PerAppMixer::watchdogInterval);
    EXPECT_EQ(server->stream(s)->volume, theirs);
    // The entry cannot be settled with a stream of another process, so it is dropped and not tried
    // for ever.
    EXPECT_FALSE(ledger->owes());
}

struct LostConnection {
    const char *name;
    bool streamEnds; // the program quits while the server is out of reach
    bool sameRun;    // the connection returns to the run the lane held the stream on
};

// The base fixture is already a gtest fixture, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class PerAppMixerLostConnectionTest : public PerAppMixerTest, public ::testing::WithParamInterface<LostConnection>
{
};

TEST_P(PerAppMixerLostConnectionTest, WhatTheLaneKeptMutedIsPutBackWhenTheSameServerRunAnswersAgain)
{
    const LostConnection &c = GetParam();
    ledger->recover(*server, {}); // the run the lanes hold streams on
    const quint32 s = server->addStream(100, "a");
    apply("100", 0.0f);
    ASSERT_TRUE(server->stream(s)->muted);
    server->memory[before.key].muted = true; // what the server kept of the mute
    server->reachable = false;
    // The lane finds no server and lets go; the put-back waits for the connection.
    mixer->stop("100");
    queue.runPending();
    EXPECT_TRUE(QFile::exists(ledgerPath)) << "what is owed is kept for a crash too";
    if (c.streamEnds)
        server->removeStream(s);
    // The cookie identifies one run of the server. With a new one, the stream numbers in the
    // ledger no longer mean the same streams.
    if (!c.sameRun)
        server->cookie += 1;
    server->reachable = true;
    server->emit(ferrick::platform::SoundServerEvent::Connected);
    queue.runPending(); // at once, not on the next tick
    if (!c.streamEnds)
        EXPECT_EQ(server->stream(s)->muted, !c.sameRun);
    // The remembered mute is corrected even when the program has quit, or its next stream would
    // start silent. After a change of run both mutes stay as they are, hence the negated sameRun.
    EXPECT_EQ(server->memory[before.key].muted, !c.sameRun);
    EXPECT_FALSE(ledger->owes());
    EXPECT_FALSE(QFile::exists(ledgerPath));
}

INSTANTIATE_TEST_SUITE_P(Cases, PerAppMixerLostConnectionTest,
                         ::testing::Values(LostConnection{"StillPlaying", false, true},
                                           LostConnection{"ProgramQuit", true, true},
                                           LostConnection{"AnotherServerRun", false, false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(PerAppMixerTest, AMemoryWriteBackTheServerRefusedIsWrittenOnALaterTick)
{
    ledger->recover(*server, {});
    const quint32 s = server->addStream(100, "a");
    apply("100", 0.0f);
    server->memory[before.key].muted = true;
    // The program ends its stream without any stop, so the lane has nothing left to restore but
    // the server's memory of the mute.
    server->removeStream(s);
    server->refusesMemoryWrites = true;
    queue.advance(PerAppMixer::watchdogInterval); // the lane sees its stream end; the write-back is refused
    EXPECT_TRUE(server->memory[before.key].muted);
    ASSERT_TRUE(ledger->owes());
    server->refusesMemoryWrites = false;
    queue.advance(PerAppMixer::watchdogInterval);
    EXPECT_EQ(server->memory[before.key], before);
    EXPECT_FALSE(ledger->owes());
}

TEST_F(PerAppMixerTest, ASecondOutputPlaysThroughACombineSinkRemovedWithTheLane)
{
    const quint32 s = server->addStream(100, "a");
    apply("100", 1.0f, false, std::nullopt, QString::number(b));
    // The stream plays on one sink made for this program, which combines the default output with
    // b. The release removes it again, leaving the two sinks of the setup.
    const auto combined = server->sinkName(server->stream(s)->sink);
    ASSERT_TRUE(combined);
    EXPECT_TRUE(combined->startsWith("app.ferrick.mixer.multiout.100."));
    mixer->stop("100");
    queue.runPending();
    EXPECT_EQ(server->stream(s)->sink, a);
    EXPECT_EQ(server->sinkList.size(), 2);
}

// A default output that cannot be read in time is unknown: it has not moved
// to none, and no lane is routed again (a re-route would fail and give the
// program its own sound back).
struct UnreadableDefault {
    const char *name;
    bool secondOutput;
};
// gtest finds this by the argument's type and prints the case's name in place of its raw bytes.
void PrintTo(const UnreadableDefault &c, std::ostream *os) { *os << c.name; }

class PerAppMixerUnreadableDefaultTest : public PerAppMixerTest,
                                         public ::testing::WithParamInterface<UnreadableDefault>
{
};

TEST_P(PerAppMixerUnreadableDefaultTest, ATimedOutReadOfTheDefaultOutputReRoutesNoLane)
{
    const quint32 s = server->addStream(100, "a");
    apply("100", 0.25f, false, std::nullopt,
          GetParam().secondOutput ? std::optional(QString::number(b)) : std::nullopt);
    const quint32 sink = server->stream(s)->sink;
    // The log's length so far, so that the check at the end sees just what was logged during the
    // two ticks.
    const int before = int(server->calls.size());
    server->reachable = false; // every call runs out of time
    queue.advance(PerAppMixer::watchdogInterval);
    server->reachable = true;
    queue.advance(PerAppMixer::watchdogInterval); // the same default as before the failed read
    EXPECT_TRUE(mixer->hasLane("100"));
    EXPECT_EQ(mixer->laneStatuses().value("100").phase, MixerLaneStatus::Phase::Running);
    EXPECT_EQ(server->stream(s)->sink, sink);
    EXPECT_EQ(server->stream(s)->volume, (std::vector<quint32>{quarter, quarter}));
    EXPECT_EQ(server->calls.mid(before), QStringList()) << "nothing was moved or put back";
}

INSTANTIATE_TEST_SUITE_P(Lanes, PerAppMixerUnreadableDefaultTest,
                         ::testing::Values(UnreadableDefault{"OnTheDefault", false},
                                           UnreadableDefault{"WithASecondOutput", true}),
                         [](const auto &info) { return std::string(info.param.name); });

// The default output moves while one read of it fails, whichever read that
// is (the engine's or the lane's while it is routed again): the lane ends on
// the new default, running and without an error, and nothing is put back.
class PerAppMixerDefaultMovesTest : public PerAppMixerTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(PerAppMixerDefaultMovesTest, ALaneFollowsTheDefaultThoughOneReadOfItFailed)
{
    const quint32 s = server->addStream(100, "a");
    apply("100", 0.25f);
    ASSERT_EQ(server->stream(s)->sink, a);
    server->defaultSink = "b";
    // The parameter picks the read that fails: with 0 the first one fails, with 3 the fourth.
    server->infoReadsBeforeFailure = GetParam();
    // More than one tick, because a tick whose read failed may leave the move to a later one.
    for (int tick = 0; tick < 3; ++tick)
        queue.advance(PerAppMixer::watchdogInterval);
    EXPECT_EQ(server->stream(s)->sink, b);
    EXPECT_EQ(server->stream(s)->volume, (std::vector<quint32>{quarter, quarter}));
    const MixerLaneStatus status = mixer->laneStatuses().value("100");
    EXPECT_EQ(status.phase, MixerLaneStatus::Phase::Running);
    EXPECT_FALSE(status.error.has_value()) << status.error->toStdString();
}

// The upper end of the range is left out, so the cases are 0, 1, 2 and 3.
INSTANTIATE_TEST_SUITE_P(FailingRead, PerAppMixerDefaultMovesTest, ::testing::Range(0, 4),
                         [](const auto &info) { return "Read" + std::to_string(info.param); });

TEST_F(PerAppMixerTest, TheMainThreadNeverCallsTheServer)
{
    // The other tests use an executor that works on the calling thread. This one keeps the work in
    // a queue, so a request made on the main thread can be told from one made by the worker.
    QueuedWork work{queue};
    PerAppMixer queued(PerAppMixer::Inputs{server, queue, work, hal, ledger, [](qint64) {
                                               return std::optional<quint64>(1);
                                           }});
    // Runs the main thread's part (which must not reach the server), then the
    // worker's, until nothing is left.
    const auto step = [&](const char *what, const std::function<void()> &onMain) {
        int before = server->requests;
        onMain();
        // Results posted by the worker may queue more work, so both sides take turns until the
        // main queue has run and no work waits. The count is compared after each main thread part
        // and taken anew after each worker part, whose requests are allowed.
        for (;;) {
            queue.runPending();
            EXPECT_EQ(server->requests, before) << what;
            if (!work.waiting())
                break;
            work.runAll();
            before = server->requests;
        }
    };
    step("start", [] {});
    const quint32 s = server->addStream(100, "a");
    step("a lane with a second output", [&] {
        queued.apply(AppAudioProfile{"100", 0.25f, false, std::nullopt, QString::number(b)}, AudioApp{"100", {}, {}, 1});
    });
    EXPECT_TRUE(server->sinkName(server->stream(s)->sink)->startsWith("app.ferrick.mixer.multiout.100."));
    step("the default output moves", [&] {
        // The second output was b, so when b becomes the default both outputs are the same. One
        // member needs no combine sink, and the stream moves straight to b.
        server->defaultSink = "b";
        server->emit(ferrick::platform::SoundServerEvent::Server);
    });
    EXPECT_EQ(server->stream(s)->sink, b) << "one output left: the second output's sink went";
    EXPECT_EQ(server->sinkList.size(), 2);
    step("a watchdog tick", [&] { queue.advance(PerAppMixer::watchdogInterval); });
    step("stop all", [&] { queued.stopAll(); });
    EXPECT_EQ(server->stream(s)->sink, b) << "it followed the default: back on the default of now";
    EXPECT_EQ(server->stream(s)->volume, (std::vector<quint32>{65536, 65536}));
}

TEST_F(PerAppMixerTest, UnusableIdsMakeNoLane)
{
    // The refusal comes back from apply itself, with no need to run the queue, and no id is left
    // among the active ones.
    for (const char *bad : {"0", "-3", "abc", "", "2147483648"}) {
        EXPECT_FALSE(mixer->apply(AppAudioProfile{bad, 0.5f, false, {}, {}}, AudioApp{}));
    }
    EXPECT_TRUE(mixer->activeAppIDs().isEmpty());
}

TEST_F(PerAppMixerTest, TheNextStartPutsBackWhatACrashedRunLeftHeld)
{
    const quint32 s = server->addStream(100, "a");
    // Nothing is owed yet. The call tells the ledger which server run it is dealing with, and the
    // entries written later can then be matched to that run.
    ledger->recover(*server, {});
    apply("100", 0.0f, false, QString::number(b));
    ASSERT_TRUE(server->stream(s)->muted);
    server->memory[before.key].muted = true; // what the server kept of the mute
    mixer.reset(); // a crash: nothing released

    // The next start finds the server out of reach at first: the record waits for it.
    HeldStreamLedger next(ledgerPath);
    const auto sameProcess = [](qint64) { return std::optional<quint64>(1); };
    server->reachable = false;
    // Zero streams were put back, and the file must stay: an unreachable server says nothing about
    // whether the streams still exist.
    EXPECT_EQ(next.recover(*server, sameProcess), 0);
    EXPECT_TRUE(QFile::exists(ledgerPath));
    server->reachable = true;
    // The later attempt uses the record already read and counts the one stream it restores: the
    // mute, the sink and the server's memory all return to what they were.
    EXPECT_EQ(next.settle(*server, sameProcess), 1);
    EXPECT_FALSE(server->stream(s)->muted);
    EXPECT_EQ(server->stream(s)->sink, a);
    EXPECT_EQ(server->memory[before.key], before);
    EXPECT_FALSE(QFile::exists(ledgerPath));
}

TEST_F(PerAppMixerTest, RecoveryLeavesAStreamOfAnotherServerRunOrProcessAlone)
{
    const quint32 s = server->addStream(100, "a");
    ledger->recover(*server, {});
    apply("100", 0.0f);
    mixer.reset();
    server->cookie = 2;
    // A fresh ledger reads the file left behind and finds a server with another cookie. It
    // restores nothing, leaves the stream muted, and removes the file, since those entries can no
    // longer be matched to streams.
    EXPECT_EQ(HeldStreamLedger(ledgerPath).recover(*server, {}), 0);
    EXPECT_TRUE(server->stream(s)->muted);
    EXPECT_FALSE(QFile::exists(ledgerPath));
}

} // namespace
