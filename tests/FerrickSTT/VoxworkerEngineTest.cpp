/*
 * Checks the engine's dealings with its worker against a scripted fake process: start-up, numbered
 * frames, answers, failures, idle release and shutdown. A piece goes to the engine's own queue,
 * which starts a worker if none is running, waits for its READY line, writes a frame and reads
 * lines until one carries that frame's number. The cleaned result then returns through the manual
 * main queue. Tests script the next worker through `makeWorker` and inspect the fakes gathered in
 * `started`, but only once the engine's queue is idle, since both are used there.
 */
#include "FerrickSTT/VoxworkerEngine.h"

#include "FakeResidentTransport.h"

#include "Platform/fake/CaptureLogSink.h"
#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"

#include <gtest/gtest.h>

using namespace ferrick;
using namespace ferrick::stt;

namespace {

// In samples. The engine's answer timeout grows with the length of a piece, so the failure table
// counts in this unit.
constexpr std::size_t oneSecond = 16000;

// Replaces process, clock and main queue but leaves the engine's own queue real. Each helper
// therefore waits for that queue before it returns, and a test that calls the engine directly has
// to do the same.
class VoxworkerEngineTest : public ::testing::Test
{
protected:
    /// Makes the next worker; runs on the engine's queue.
    std::function<std::shared_ptr<FakeResidentTransport>()> makeWorker = [] {
        return std::make_shared<FakeResidentTransport>();
    };

    platform::ManualClock clock {1000};
    platform::ManualMainQueue mainQueue {clock};
    platform::CaptureLogSink::Installed log;
    std::vector<std::shared_ptr<FakeResidentTransport>> started; // touched on the engine's queue

    // The start function looks up `makeWorker` on each call, so a test can replace it after the
    // engine exists. Without a model stamp the engine has no way to tell whether the model files
    // have changed.
    std::shared_ptr<VoxworkerEngine> makeEngine(VoxworkerEngine::ModelStamp modelStamp = {})
    {
        return VoxworkerEngine::create(
            [this]() -> std::shared_ptr<ResidentTransport> {
                auto worker = makeWorker();
                // A null worker stands for a failed start and is not recorded, so `started` holds
                // real fakes only.
                if (worker)
                    started.push_back(worker);
                return worker;
            },
            30,
            VoxworkerEngine::Idle {600, [this] { return clock.now(); },
                                   [this](double delay, std::function<void()> job) {
                                       mainQueue.postAfter(delay, std::move(job));
                                   }},
            mainQueue, std::move(modelStamp));
    }

    // Declared last, because its callbacks use the members above; it is also destroyed first.
    std::shared_ptr<VoxworkerEngine> engine = makeEngine();

    PieceRecognition recognize(std::size_t count = oneSecond)
    {
        std::optional<PieceRecognition> result;
        engine->recognize(std::vector<float>(count, 0.1f), [&](PieceRecognition value) { result = value; });
        // The engine's queue must finish first, since only then has it posted the callback that
        // the main queue runs next. `result` is a local captured by reference, so neither step may
        // be left for later.
        engine->waitUntilQueueIsIdle();
        mainQueue.runPending();
        EXPECT_TRUE(result.has_value());
        return result.value_or(PieceRecognition::failure());
    }

    /// Moves the manual clock, runs the idle jobs that fall due and lets the
    /// engine's queue finish what they posted.
    void advance(double seconds)
    {
        mainQueue.advance(seconds);
        // A due idle job only passes work on to the engine's queue, so a check straight after the
        // clock moved could still see the old state.
        engine->waitUntilQueueIsIdle();
    }
};

} // namespace

TEST_F(VoxworkerEngineTest, FirstPieceStartsTheWorkerAndFramesAreNumbered)
{
    makeWorker = [] {
        auto worker = std::make_shared<FakeResidentTransport>();
        // Neither line may count as the signal: the first is chatter, the second has a trailing
        // space.
        worker->lines = {QStringLiteral("loading the model"), QStringLiteral("READY ")};
        worker->lines.push_back(QStringLiteral("READY")); // only the exact line counts
        return worker;
    };
    EXPECT_EQ(recognize(), PieceRecognition::text(QStringLiteral("hello world")));
    EXPECT_EQ(recognize(480), PieceRecognition::text(QStringLiteral("hello world")));
    ASSERT_EQ(started.size(), 1u);
    ASSERT_EQ(started[0]->frames.size(), 2u);
    // Numbers start at 1 and rise by one for each frame to the same worker.
    EXPECT_EQ(started[0]->frames[0].id, 1u);
    EXPECT_EQ(started[0]->frames[0].count, oneSecond);
    EXPECT_EQ(started[0]->frames[1].id, 2u);
    EXPECT_EQ(engine->lastFailure(), std::nullopt);
}

TEST_F(VoxworkerEngineTest, SkipsLinesThatAreNotTheAnswerToThisPiece)
{
    makeWorker = [] {
        auto worker = std::make_shared<FakeResidentTransport>();
        // For piece 1 the lines begin with "2", no tab at all, "x1", nothing, "-1" and a number
        // above the 32-bit limit of 4294967295. All are skipped until the last, which begins with
        // a plain "1". Its text then loses the bracketed note and the surplus spaces and becomes
        // "hello world".
        worker->respond = [](quint32 id, quint32) {
            return QStringList {QStringLiteral("%1\tstale answer").arg(id + 1), QStringLiteral("no tab here"),
                                QStringLiteral("x%1\tnot a number").arg(id), QStringLiteral("\tempty id"),
                                QStringLiteral("-%1\tsigned").arg(id), QStringLiteral("99999999999\ttoo big"),
                                QStringLiteral("%1\t  hello [noise]  world ").arg(id)};
        };
        return worker;
    };
    EXPECT_EQ(recognize(), PieceRecognition::text(QStringLiteral("hello world")));
}

namespace {

struct AnswerCase {
    const char *name;
    // What the worker sends after the number and the tab.
    QString answer;
    PieceRecognition expected;
};

/// Test names and failure messages show the row's name.
void PrintTo(const AnswerCase &row, std::ostream *out) { *out << row.name; }

// Joins the engine fixture with a table parameter, so each row gets its own engine and an empty
// `started`.
class VoxworkerEngineAnswer : public VoxworkerEngineTest, public ::testing::WithParamInterface<AnswerCase>
{
};

} // namespace

TEST_P(VoxworkerEngineAnswer, IsCleanedIntoTextOrSilence)
{
    const QString answer = GetParam().answer;
    makeWorker = [answer] {
        auto worker = std::make_shared<FakeResidentTransport>();
        // The answer is appended after the number is filled in, so a percent sign in it would stay
        // as it is.
        worker->respond = [answer](quint32 id, quint32) { return QStringList {QStringLiteral("%1\t").arg(id) + answer}; };
        return worker;
    };
    EXPECT_EQ(recognize(), GetParam().expected);
    // Silence is a valid result and must not leave a failure behind.
    EXPECT_EQ(engine->lastFailure(), std::nullopt);
}

// Bracketed and parenthesised notes are removed, and what is then empty or blank counts as
// silence. Only the first tab separates number from text: "1", tab, "a", tab, "b" gives "a b", the
// second tab turning into a space.
INSTANTIATE_TEST_SUITE_P(
    Cases, VoxworkerEngineAnswer,
    ::testing::Values(AnswerCase {"Text", QStringLiteral("hi  there"), PieceRecognition::text(QStringLiteral("hi there"))},
                      AnswerCase {"Empty", QString(), PieceRecognition::silence()},
                      AnswerCase {"WhiteSpace", QStringLiteral("   "), PieceRecognition::silence()},
                      AnswerCase {"Annotation", QStringLiteral("[BLANK_AUDIO]"), PieceRecognition::silence()},
                      AnswerCase {"Parenthesised", QStringLiteral("(music)"), PieceRecognition::silence()},
                      AnswerCase {"TabInText", QStringLiteral("a\tb"), PieceRecognition::text(QStringLiteral("a b"))}),
    [](const auto &info) { return std::string(info.param.name); });

namespace {

struct FailureCase {
    const char *name;
    std::function<std::shared_ptr<FakeResidentTransport>()> makeWorker;
    // Sets the length of the piece, and through it the answer timeout named in the message.
    std::size_t samples;
    // The complete message, compared exactly with `lastFailure` and looked up in the error log.
    QString text;
};

/// Test names and failure messages show the row's name.
void PrintTo(const FailureCase &row, std::ostream *out) { *out << row.name; }

// Starts from a fake that works and lets a row change only what makes it fail.
std::shared_ptr<FakeResidentTransport> worker(const std::function<void(FakeResidentTransport &)> &setUp)
{
    auto fake = std::make_shared<FakeResidentTransport>();
    setUp(*fake);
    return fake;
}

class VoxworkerEngineFailure : public VoxworkerEngineTest, public ::testing::WithParamInterface<FailureCase>
{
};

} // namespace

TEST_P(VoxworkerEngineFailure, IsReportedAndTheNextPieceGetsAFreshWorker)
{
    makeWorker = GetParam().makeWorker;
    EXPECT_EQ(recognize(GetParam().samples), PieceRecognition::failure());
    EXPECT_EQ(engine->lastFailure(), GetParam().text);
    EXPECT_TRUE(log->contains(platform::LogLevel::Error, GetParam().text));
    for (const auto &failed : started)
        EXPECT_FALSE(failed->isRunning()); // a failed worker is ended, never reused
    // Counted instead of assumed: a failed start leaves 0 workers, the other rows leave 1. Either
    // way the next piece must add exactly one.
    const std::size_t before = started.size();

    makeWorker = [] { return std::make_shared<FakeResidentTransport>(); };
    EXPECT_EQ(recognize(), PieceRecognition::text(QStringLiteral("hello world")));
    EXPECT_EQ(started.size(), before + 1);
    EXPECT_EQ(engine->lastFailure(), std::nullopt);
}

// The 30 s without READY is the limit passed to `create`. The wait for an answer depends on the
// piece: 1 s of audio allows 10 s, 15 s of audio allows 30 s. Where the fake reports no
// diagnostics, the message ends in a space, because they are appended to a fixed sentence.
INSTANTIATE_TEST_SUITE_P(
    Cases, VoxworkerEngineFailure,
    ::testing::Values(
        FailureCase {"StartFails", [] { return nullptr; }, oneSecond,
                     QStringLiteral("the resident helper could not be started")},
        FailureCase {"NoReady", [] { return worker([](auto &w) { w.lines = {QStringLiteral("loading")}; }); },
                     oneSecond, QStringLiteral("the resident helper: no READY in 30 s. ")},
        FailureCase {"ExitsBeforeReady",
                     [] {
                         return worker([](auto &w) {
                             // Without lines and not running, the worker is gone before READY; its
                             // diagnostics then become the tail of the message.
                             w.lines.clear();
                             w.running = false;
                             w.endedDiagnostics = QStringLiteral("exit 3; stderr tail: could not create the recognizer");
                         });
                     },
                     oneSecond,
                     QStringLiteral("the resident helper exited before READY. exit 3; stderr tail: could not create "
                                    "the recognizer")},
        FailureCase {"RefusesThePiece", [] { return worker([](auto &w) { w.acceptsWrites = false; }); }, oneSecond,
                     QStringLiteral("the resident helper did not take a piece \u2014 replacing it. ")},
        FailureCase {"SilentOnAOneSecondPiece", [] { return worker([](auto &w) { w.respond = nullptr; }); },
                     oneSecond, QStringLiteral("the resident helper gave no answer in 10 s \u2014 replacing it. ")},
        FailureCase {"SilentOnAFifteenSecondPiece", [] { return worker([](auto &w) { w.respond = nullptr; }); },
                     15 * oneSecond, QStringLiteral("the resident helper gave no answer in 30 s \u2014 replacing it. ")},
        FailureCase {"DiesWithThePieceInFlight",
                     [] {
                         return worker([](auto &w) {
                             // The write is where this worker ends. That must be told apart from a
                             // worker that refuses the piece and is still running, hence the
                             // different message.
                             w.exitsOnWrite = true;
                             w.endedDiagnostics = QStringLiteral("killed by signal 9");
                         });
                     },
                     oneSecond,
                     QStringLiteral("the resident helper exited while a piece was in flight \u2014 replacing it. "
                                    "killed by signal 9")}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(VoxworkerEngineTest, WarmUpStartsAndDecodesOnceThenOnlyTouches)
{
    bool warmed = false;
    engine->warmUp([&] { warmed = true; });
    engine->waitUntilQueueIsIdle();
    mainQueue.runPending();
    EXPECT_TRUE(warmed);
    ASSERT_EQ(started.size(), 1u);
    ASSERT_EQ(started[0]->frames.size(), 1u);
    // The warm-up decodes one second of audio, so the first real piece finds a worker that has
    // already worked.
    EXPECT_EQ(started[0]->frames[0].count, oneSecond);

    // Called without a callback, which is allowed. The worker is already warm, so neither a start
    // nor a frame is added.
    engine->warmUp();
    engine->waitUntilQueueIsIdle();
    EXPECT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0]->frames.size(), 1u);
}

TEST_F(VoxworkerEngineTest, IdleWorkerIsLetGoSixHundredSecondsAfterItsLastUse)
{
    recognize();
    // The clock starts at 1000, so the uses are at 1000 and 1500. At 1600 the first 600 s are
    // over, but the later use keeps the worker. At 2099 it is idle for 599 s and still runs; at
    // 2100 it is let go.
    advance(500);
    recognize(); // postpones the release to 600 s after this use
    advance(100);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_TRUE(started[0]->isRunning());
    advance(499);
    EXPECT_TRUE(started[0]->isRunning());
    advance(1);
    EXPECT_FALSE(started[0]->isRunning());
    EXPECT_TRUE(log->contains(platform::LogLevel::Notice,
                              QStringLiteral("the resident helper has been idle for 600 s \u2014 letting it go")));

    EXPECT_EQ(recognize(), PieceRecognition::text(QStringLiteral("hello world")));
    EXPECT_EQ(started.size(), 2u);
}

TEST_F(VoxworkerEngineTest, IdleTimerDoesNotKeepAReleasedEngineAlive)
{
    recognize();
    // `recognize` has already waited for the engine's queue, so the fixture holds the last strong
    // reference. The engine can expire at once only if the waiting idle job does not own it.
    std::weak_ptr<VoxworkerEngine> weak = engine;
    engine.reset();
    EXPECT_TRUE(weak.expired());
    mainQueue.advance(600); // the pending idle job finds nothing to do
}

TEST_F(VoxworkerEngineTest, ShutdownEndsTheWorkerAndTheNextPieceStartsAnother)
{
    recognize();
    engine->shutdown();
    // Checked before waiting for the queue: the worker has been told to end by the time `shutdown`
    // returns. The engine itself stays usable.
    EXPECT_EQ(started[0]->terminations, 1);
    engine->waitUntilQueueIsIdle();
    EXPECT_EQ(recognize(), PieceRecognition::text(QStringLiteral("hello world")));
    EXPECT_EQ(started.size(), 2u);
}

TEST_F(VoxworkerEngineTest, ModelThatCannotBeLoadedIsNotTriedAgainUntilItsFilesChange)
{
    // Read on the engine's queue, changed only while that queue is idle.
    QString stamp = QStringLiteral("encoder.int8.onnx 1:2 0 100.0");
    // Captured by reference in the fake below and also put into its diagnostics, which is why the
    // expected messages read "exit 3".
    int exitCode = VoxworkerEngine::unloadableModelExitCode;
    makeWorker = [&exitCode] {
        auto worker = std::make_shared<FakeResidentTransport>();
        worker->lines.clear();
        worker->running = false;
        worker->endedExitCode = exitCode;
        worker->endedDiagnostics = QStringLiteral("exit %1; stderr tail: could not create the recognizer").arg(exitCode);
        return worker;
    };
    // Replaces the fixture's engine by one that can ask for the stamp. Only a changed stamp lifts
    // the block after a failed load.
    engine = makeEngine([&stamp] { return stamp; });

    EXPECT_EQ(recognize(), PieceRecognition::failure());
    EXPECT_EQ(engine->lastFailure(), QStringLiteral("the resident helper exited before READY. exit 3; stderr tail: "
                                                    "could not create the recognizer"));
    // These pieces fail from memory; each of them must still get its callback.
    for (int piece = 0; piece < 3; ++piece)
        EXPECT_EQ(recognize(), PieceRecognition::failure());
    // Left empty until the callback runs, which shows that a blocked warm-up also reports back
    // instead of leaving its caller waiting.
    std::optional<bool> warmedUp;
    engine->warmUp([&] { warmedUp = true; });
    engine->waitUntilQueueIsIdle();
    mainQueue.runPending();
    EXPECT_TRUE(warmedUp.has_value());
    EXPECT_EQ(started.size(), 1u) << "no worker is started for a model known not to load";
    EXPECT_EQ(engine->lastFailure(),
              QStringLiteral("the model cannot be loaded; not trying again until its files change. the resident "
                             "helper exited before READY. exit 3; stderr tail: could not create the recognizer"));
    // Four pieces and a warm-up have failed by now, yet only the real attempt is logged as an
    // error.
    EXPECT_EQ(log->messages(platform::LogLevel::Error).size(), 1) << "one error line for the one failure";

    // Replaced files are tried again, and a model that loads works at once.
    stamp = QStringLiteral("encoder.int8.onnx 1:3 4096 200.0");
    makeWorker = [] { return std::make_shared<FakeResidentTransport>(); };
    EXPECT_EQ(recognize(), PieceRecognition::text(QStringLiteral("hello world")));
    EXPECT_EQ(started.size(), 2u);
    EXPECT_EQ(engine->lastFailure(), std::nullopt);
}

// The stamp never changes here, yet both pieces start a worker: only `unloadableModelExitCode`
// blocks further attempts, and status 2 may well be gone next time.
TEST_F(VoxworkerEngineTest, OtherEndsBeforeReadyAreTriedAgainForEveryPiece)
{
    makeWorker = [] {
        auto worker = std::make_shared<FakeResidentTransport>();
        worker->lines.clear();
        worker->running = false;
        worker->endedExitCode = 2;
        worker->endedDiagnostics = QStringLiteral("exit 2");
        return worker;
    };
    engine = makeEngine([] { return QStringLiteral("unchanged"); });
    EXPECT_EQ(recognize(), PieceRecognition::failure());
    EXPECT_EQ(recognize(), PieceRecognition::failure());
    EXPECT_EQ(started.size(), 2u);
}
