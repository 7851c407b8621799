/*
 * Drives a live dictation session by hand, from audio fed in small slices to the final outcome.
 * The session cuts the audio into pieces and sends them to a fake recogniser, whose answers the
 * tests give one at a time; each recognised text may then go through a scripted clean-up. No real
 * time or background thread is involved: clean-up jobs wait in `background` until a test runs
 * them, and the budget passes only when the manual queue is advanced. The order of these steps
 * therefore decides whether a clean-up counts as in time or late.
 */
#include "FerrickSTT/LiveDictationSession.h"

#include "FerrickSTT/CleanupBreaker.h"
#include "FakePieceRecognizer.h"
#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <mutex>

using namespace ferrick::stt;
using ferrick::stt::fakes::FakePieceRecognizer;

namespace {

// Frames per second: a 15 s piece holds 240000 frames.
constexpr int rate = 16000;

// A steady 220 Hz tone with no pauses, so the cuts are forced by length alone.
std::vector<float> speech(double seconds)
{
    std::vector<float> frames(std::size_t(seconds * rate));
    for (std::size_t i = 0; i < frames.size(); ++i)
        frames[i] = float(0.3 * std::sin(2 * M_PI * 220 * double(i) / rate));
    return frames;
}

std::vector<float> silence(double seconds)
{
    return std::vector<float>(std::size_t(seconds * rate), 0.0f);
}

/// Lets a clean-up run's deadline pass on demand: the model calls expire()
/// while the run waits for it, whichever of the two comes first.
class DeadlineSwitch
{
public:
    // If no run is waiting yet, the request is remembered and ends the next sleep at once, so it
    // cannot be lost between the model's call and the wait.
    void expire()
    {
        std::lock_guard lock(m_mutex);
        if (m_current)
            m_current->interrupt();
        else
            m_pending = true;
    }
    // Blocks until the interrupt fires, through expire() or through whoever else holds the same
    // interrupt, such as a cancel.
    void sleep(CleanupInterrupt &interrupt)
    {
        {
            std::lock_guard lock(m_mutex);
            m_current = &interrupt;
            // Clears the flag as it reads it, so one early expire() ends one sleep and not the
            // later ones too.
            if (std::exchange(m_pending, false))
                interrupt.interrupt();
        }
        // Waits without the lock, because expire() needs it to reach `m_current`; holding it here
        // would block both for good.
        interrupt.wait();
        std::lock_guard lock(m_mutex);
        // The interrupt belongs to the caller, so the pointer must not outlive this call.
        m_current = nullptr;
    }

private:
    std::mutex m_mutex;
    CleanupInterrupt *m_current = nullptr;
    bool m_pending = false;
};

/// How the clean-up model treats a piece's text.
enum class Tidy {
    /// Answers at once, in capitals.
    Fast,
    /// Has not answered when the budget runs out.
    Slow,
    /// Lets the run's deadline pass.
    TimesOut,
};

class ScriptedCleanupModel final : public TranscriptCleanupModel
{
public:
    explicit ScriptedCleanupModel(std::shared_ptr<DeadlineSwitch> deadline) : m_deadline(std::move(deadline)) {}

    // Keyed by the recognised text; a text without an entry is treated as Fast.
    std::map<QString, Tidy> script;
    int calls = 0;

    CleanupAvailability availability() const override { return CleanupAvailability::available(); }
    // Only Fast ever calls `reply`. Slow returns without answering, so something else has to end
    // the run; TimesOut ends it by letting the deadline pass.
    Cancel clean(const QString &text, std::function<void(CleanupModelReply)> reply) override
    {
        ++calls;
        const auto it = script.find(text);
        const Tidy tidy = it == script.end() ? Tidy::Fast : it->second;
        if (tidy == Tidy::Fast)
            reply(CleanupModelReply(text.toUpper()));
        else if (tidy == Tidy::TimesOut)
            m_deadline->expire();
        return {};
    }

private:
    std::shared_ptr<DeadlineSwitch> m_deadline;
};

class LiveDictationSessionTest : public ::testing::Test
{
protected:
    // The clean-up is handed over as a function that returns a copy of `cleanup` at each call, so
    // a change made by a test shows up only at the next call. Jobs are stored, not started. A
    // budget of none means waiting without limit.
    std::shared_ptr<LiveDictationSession> make(std::optional<double> budget = 2.8)
    {
        return LiveDictationSession::create(
            engine, [this] { return cleanup; }, LiveSlicing::Parameters::reader(), budget, {[this] { return clock.now(); }},
            queue, [this](std::function<void()> job) { background.push_back(std::move(job)); });
    }

    // Feeds audio in poll-sized slices, as the reader does every 0.15 s.
    static void feed(LiveDictationSession &session, const std::vector<float> &frames)
    {
        // 0.15 s at 16000 frames per second; the last slice may be shorter.
        const std::size_t slice = 2400;
        for (std::size_t at = 0; at < frames.size(); at += slice)
            session.append(std::vector<float>(frames.begin() + std::ptrdiff_t(at),
                                              frames.begin() + std::ptrdiff_t(std::min(frames.size(), at + slice))));
    }

    /// A clean-up over the scripted model; every clock reading moves 0.25 s on.
    TranscriptCleanup scriptedCleanup()
    {
        // Two readings in a row differ by 0.25 s, which is where the 250 ms in the reports comes
        // from.
        auto readings = std::make_shared<double>(0);
        return TranscriptCleanup{model, true, 8.0, sharedBreaker,
                                 CleanupTimer{[readings] { return *readings += 0.25; },
                                              [deadline = deadline](double, CleanupInterrupt &interrupt) {
                                                  // The requested number of seconds is ignored, so a
                                                  // deadline passes only on expire().
                                                  deadline->sleep(interrupt);
                                              }}};
    }

    void runBackground()
    {
        // Each job is moved out and erased before it runs, because a job may add another one to
        // the same vector. The loop goes on until none is left, and only then are the results
        // posted to the main queue delivered.
        while (!background.empty()) {
            auto job = std::move(background.front());
            background.erase(background.begin());
            job();
        }
        queue.runPending();
    }

    std::shared_ptr<FakePieceRecognizer> engine = std::make_shared<FakePieceRecognizer>();
    ferrick::platform::ManualClock clock;
    ferrick::platform::ManualMainQueue queue {clock};
    std::vector<std::function<void()>> background;
    std::shared_ptr<DeadlineSwitch> deadline = std::make_shared<DeadlineSwitch>();
    // Takes a copy of `deadline` when it is built, so it must be declared after it; both then use
    // the same switch.
    std::shared_ptr<ScriptedCleanupModel> model = std::make_shared<ScriptedCleanupModel>(deadline);
    // One breaker for all clean-ups of a test, so time-outs recorded on it carry over between
    // runs.
    std::shared_ptr<CleanupBreaker> sharedBreaker = std::make_shared<CleanupBreaker>();
    std::optional<TranscriptCleanup> cleanup;
    std::optional<DictationStopOutcome> outcome;
    std::function<void(DictationStopOutcome)> keep = [this](DictationStopOutcome o) { outcome = o; };
};

} // namespace

TEST_F(LiveDictationSessionTest, FortySecondsArePiecesRecognisedInOrderWhileSpeaking)
{
    auto session = make();
    // Two cuts of at most 15 s take no more than 30 s, so at least 10 s stay open.
    feed(*session, speech(40));
    EXPECT_EQ(session->pieceCount(), 2) << "two forced cuts, the rest stays open";
    ASSERT_EQ(engine->sent.size(), 1u) << "one piece in the engine at a time";
    for (const auto &piece : engine->sent) {
        EXPECT_GE(piece.size(), std::size_t(11 * rate));
        EXPECT_LE(piece.size(), std::size_t(15 * rate));
    }
    // The second piece is sent only once the first is answered. The stray spaces and line break in
    // the answers must not show in the joined text.
    engine->answer(PieceRecognition::text(" one "));
    ASSERT_EQ(engine->sent.size(), 2u);
    engine->answer(PieceRecognition::text("two"));

    session->finish(speech(1), keep);
    ASSERT_EQ(engine->sent.size(), 3u) << "the remainder is the last piece";
    EXPECT_FALSE(outcome);
    engine->answer(PieceRecognition::text("three\n"));
    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome, DictationStopOutcome::transcript("one two three"));
    ASSERT_TRUE(session->finishReport());
    EXPECT_EQ(session->finishReport()->pieces, 3);
    EXPECT_FALSE(session->finishReport()->cleanup) << "no clean-up configured, no summary";

    // 40 s were fed and 1 s came with the finish, so the count must stay at 41 s.
    session->append(speech(1));
    EXPECT_EQ(session->frames().size(), std::size_t(41 * rate)) << "frames after the finish are ignored";
}

TEST_F(LiveDictationSessionTest, SilentPiecesNeverReachTheEngine)
{
    auto session = make();
    // The 16 s pass the 15 s maximum and are cut once; the rest and the final 2 s form the second
    // piece. Both are counted, though neither is sent.
    feed(*session, silence(16));
    session->finish(silence(2), keep);
    EXPECT_TRUE(engine->sent.empty());
    EXPECT_EQ(outcome, DictationStopOutcome::silence());
    EXPECT_EQ(session->finishReport()->pieces, 2);
    EXPECT_EQ(session->finishReport()->rawText, "");

    auto empty = make();
    outcome.reset();
    // A session without a single frame has no pieces at all, yet still ends in an outcome.
    empty->finish({}, keep);
    EXPECT_EQ(outcome, DictationStopOutcome::silence());
    EXPECT_EQ(empty->finishReport()->pieces, 0);
}

TEST_F(LiveDictationSessionTest, AFailedPieceFailsTheWholeSessionWithoutAReport)
{
    auto session = make();
    feed(*session, speech(20));
    engine->answer(PieceRecognition::failure());
    session->finish({}, keep);
    // A good answer after the failure must not rescue the session: a transcript with a gap would
    // look complete.
    engine->answer(PieceRecognition::text("rest"));
    EXPECT_EQ(outcome, DictationStopOutcome::engineFailure());
    EXPECT_FALSE(session->finishReport());
}

TEST_F(LiveDictationSessionTest, CancelEndsWaitingPiecesAndAFinishAfterItIsSilence)
{
    auto session = make();
    // Long enough for two forced cuts, so one piece is in the engine and another waits behind it.
    feed(*session, speech(31));
    ASSERT_EQ(engine->sent.size(), 1u);
    session->cancel();
    engine->answer(PieceRecognition::text("too late"));
    EXPECT_EQ(engine->sent.size(), 1u) << "the piece that waited never reaches the engine";
    // Frames and a finish after the cancel are accepted but start nothing new; the caller still
    // gets its one answer.
    session->append(speech(20));
    session->finish(speech(1), keep);
    EXPECT_EQ(outcome, DictationStopOutcome::silence());
}

TEST_F(LiveDictationSessionTest, ATidyPastTheBudgetKeepsTheRecognisedText)
{
    cleanup = scriptedCleanup();
    model->script[QStringLiteral("first")] = Tidy::Slow;
    auto session = make(2.8);
    session->finish(speech(3), keep);
    engine->answer(PieceRecognition::text("first"));
    EXPECT_FALSE(outcome) << "waits for the tidy within the budget";
    // The clean-up job has not been run, so the budget ends first and the recognised text is
    // delivered as it is.
    queue.advance(2.8);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome, DictationStopOutcome::transcript("first"));
    EXPECT_EQ(session->finishReport()->cleanup, QStringLiteral("skipped (late)"));
    // Zero because the clean-up never got to run, so there is no duration to report.
    EXPECT_EQ(session->finishReport()->lastCleanupMilliseconds, 0);
    runBackground(); // the late tidy was cancelled: it ends at once and changes nothing
    EXPECT_EQ(model->calls, 0);
    EXPECT_EQ(*outcome, DictationStopOutcome::transcript("first"));

    outcome.reset();
    // The same steps without a budget: even 60 s bring no outcome, and only running the job does.
    // "second" has no script entry, so it is answered in capitals.
    auto prompt = make(std::nullopt);
    prompt->finish(speech(3), keep);
    engine->answer(PieceRecognition::text("second"));
    queue.advance(60);
    EXPECT_FALSE(outcome) << "without a budget every tidy is awaited";
    runBackground();
    EXPECT_EQ(outcome, DictationStopOutcome::transcript("SECOND"));
}

namespace {

struct TidyRow {
    const char *name;
    /// One piece per entry, recognised as "one", "two", … in order.
    std::vector<Tidy> pieces;
    // Time-outs already on the shared breaker when the session starts.
    int sharedTimeoutsBefore = 0;
    /// The clean-up is switched off after the pieces were cleaned, before the finish.
    bool switchedOffAtFinish = false;
    const char *transcript;
    const char *summary;
    qint64 summaryMilliseconds;
    // Shows whether the session cleared the shared count, left it alone or added to it.
    int sharedTimeoutsAfter;
};

// Matched to a row's pieces by index, so a row can have at most four pieces.
const QStringList pieceWords = {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three"),
                                QStringLiteral("four")};

class LiveSessionCleanupTable : public LiveDictationSessionTest, public ::testing::WithParamInterface<TidyRow>
{
};

} // namespace

// Pieces are cut every 15 s; each piece's clean-up answers at once, after the
// budget, or lets its own deadline pass.
TEST_P(LiveSessionCleanupTable, PiecesAreCleanedWithinTheBudgetAndSummedUpOnce)
{
    const TidyRow &row = GetParam();
    // Must come before the session starts cleaning, since the count decides whether pieces are
    // cleaned at all.
    for (int i = 0; i < row.sharedTimeoutsBefore; ++i)
        sharedBreaker->recordTimeout();
    cleanup = scriptedCleanup();
    const int count = int(row.pieces.size());
    for (int i = 0; i < count; ++i)
        model->script[pieceWords[i]] = row.pieces[std::size_t(i)];

    auto session = make(2.8);
    // Three pieces, for example, get 15 * 2 + 5 = 35 s: two forced cuts and a remainder that the
    // finish turns into the third piece.
    feed(*session, speech(15.0 * (count - 1) + 5));
    for (int i = 0; i + 1 < count; ++i)
        engine->answer(PieceRecognition::text(pieceWords[i]));
    session->finish({}, keep);
    ASSERT_EQ(session->pieceCount(), count);
    engine->answer(PieceRecognition::text(pieceWords[count - 1]));
    ASSERT_EQ(background.size(), std::size_t(count)) << "one clean-up per piece";

    // The jobs are queued but none has run yet, so the switch is off by the time their results
    // come in.
    if (row.switchedOffAtFinish)
        cleanup->isEnabled = false;
    // The clean-ups that answer in time run now; the slow ones after the budget.
    std::vector<std::function<void()>> slow;
    // Slow jobs are moved aside, as running them here would make them early; their emptied slots
    // go with the clear() below.
    for (int i = 0; i < count; ++i) {
        if (row.pieces[std::size_t(i)] == Tidy::Slow)
            slow.push_back(std::move(background[std::size_t(i)]));
        else
            background[std::size_t(i)]();
    }
    background.clear();
    // Results that are in time must be delivered before the budget is used up, or they would count
    // as late too.
    queue.runPending();
    queue.advance(2.8);
    ASSERT_TRUE(outcome);
    background = std::move(slow);
    // The outcome is already set, so the checks below also prove that late jobs change nothing.
    runBackground();

    EXPECT_EQ(*outcome, DictationStopOutcome::transcript(QString::fromUtf8(row.transcript)));
    ASSERT_TRUE(session->finishReport());
    EXPECT_EQ(session->finishReport()->pieces, count);
    EXPECT_EQ(session->finishReport()->cleanup, QString::fromUtf8(row.summary));
    EXPECT_EQ(session->finishReport()->lastCleanupMilliseconds, row.summaryMilliseconds);
    EXPECT_EQ(sharedBreaker->timeoutsInARow(), row.sharedTimeoutsAfter);
}

// A completed clean-up resets the shared count, from 2 to 0 in the first row. Three time-outs
// within one session add just one to it, from 1 to 2, but leave the fourth piece uncleaned
// although its model would answer at once. With 3 already recorded no piece is cleaned, so the
// time is 0.
INSTANTIATE_TEST_SUITE_P(
    PieceTimings, LiveSessionCleanupTable,
    ::testing::Values(
        TidyRow{"AllInTimeAndACompletionClosesTheSharedBreaker", {Tidy::Fast, Tidy::Fast, Tidy::Fast}, 2, false,
                "ONE TWO THREE", "applied", 250, 0},
        TidyRow{"OnePieceLateKeepsItsRecognisedText", {Tidy::Fast, Tidy::Slow, Tidy::Fast}, 0, false,
                "ONE two THREE", "skipped (late)", 250, 0},
        TidyRow{"ThreePieceTimeoutsStallTheRestAndCountOnceShared",
                {Tidy::TimesOut, Tidy::TimesOut, Tidy::TimesOut, Tidy::Fast}, 1, false, "one two three four",
                "timeout", 250, 2},
        TidyRow{"AnOpenSharedBreakerSkipsEveryPieceUnasked", {Tidy::Fast, Tidy::Fast}, 3, false, "one two",
                "skipped (stalled: 3 timeouts in a row)", 0, 3},
        TidyRow{"SwitchedOffBeforeTheFinishDiscardsTheCleanups", {Tidy::Fast, Tidy::Fast}, 0, true, "one two",
                "skipped (off)", 0, 0}),
    [](const ::testing::TestParamInfo<TidyRow> &info) { return std::string(info.param.name); });

// Without a budget, and with a model that never answers, only the cancel can end this clean-up. A
// cancel after the finish delivers no outcome, unlike a finish after a cancel, which reports
// silence.
TEST_F(LiveDictationSessionTest, CancelEndsARunningCleanup)
{
    cleanup = scriptedCleanup();
    model->script[QStringLiteral("words")] = Tidy::Slow;
    auto session = make(std::nullopt);
    session->finish(speech(3), keep);
    engine->answer(PieceRecognition::text("words"));
    session->cancel();
    runBackground(); // would block for good if the clean-up had not been cancelled
    EXPECT_EQ(model->calls, 0);
    EXPECT_FALSE(outcome);
}
