#include "FerrickSTT/LiveDictationSession.h"

#include "FakePieceRecognizer.h"
#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ferrick::stt;
using ferrick::stt::fakes::FakePieceRecognizer;

namespace {

constexpr int rate = 16000;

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

class LiveDictationSessionTest : public ::testing::Test
{
protected:
    std::shared_ptr<LiveDictationSession> make(std::optional<double> budget = 2.8)
    {
        return LiveDictationSession::create(
            engine, [this] { return tidy; }, LiveSlicing::Parameters::reader(), budget, {[this] { return clock.now(); }},
            queue, [this](std::function<void()> job) { background.push_back(std::move(job)); });
    }

    // Feeds audio in poll-sized slices, as the reader does every 0.15 s.
    static void feed(LiveDictationSession &session, const std::vector<float> &frames)
    {
        const std::size_t slice = 2400;
        for (std::size_t at = 0; at < frames.size(); at += slice)
            session.append(std::vector<float>(frames.begin() + std::ptrdiff_t(at),
                                              frames.begin() + std::ptrdiff_t(std::min(frames.size(), at + slice))));
    }

    void runBackground()
    {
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
    DictationTidy tidy;
    std::optional<DictationStopOutcome> outcome;
    std::function<void(DictationStopOutcome)> keep = [this](DictationStopOutcome o) { outcome = o; };
};

} // namespace

TEST_F(LiveDictationSessionTest, FortySecondsArePiecesRecognisedInOrderWhileSpeaking)
{
    auto session = make();
    feed(*session, speech(40));
    EXPECT_EQ(session->pieceCount(), 2) << "two forced cuts, the rest stays open";
    ASSERT_EQ(engine->sent.size(), 1u) << "one piece in the engine at a time";
    for (const auto &piece : engine->sent) {
        EXPECT_GE(piece.size(), std::size_t(11 * rate));
        EXPECT_LE(piece.size(), std::size_t(15 * rate));
    }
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

    session->append(speech(1));
    EXPECT_EQ(session->frames().size(), std::size_t(41 * rate)) << "frames after the finish are ignored";
}

TEST_F(LiveDictationSessionTest, SilentPiecesNeverReachTheEngine)
{
    auto session = make();
    feed(*session, silence(16));
    session->finish(silence(2), keep);
    EXPECT_TRUE(engine->sent.empty());
    EXPECT_EQ(outcome, DictationStopOutcome::silence());
    EXPECT_EQ(session->finishReport()->pieces, 2);
    EXPECT_EQ(session->finishReport()->rawText, "");

    auto empty = make();
    outcome.reset();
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
    engine->answer(PieceRecognition::text("rest"));
    EXPECT_EQ(outcome, DictationStopOutcome::engineFailure());
    EXPECT_FALSE(session->finishReport());
}

TEST_F(LiveDictationSessionTest, CancelEndsWaitingPiecesAndAFinishAfterItIsSilence)
{
    auto session = make();
    feed(*session, speech(31));
    ASSERT_EQ(engine->sent.size(), 1u);
    session->cancel();
    engine->answer(PieceRecognition::text("too late"));
    EXPECT_EQ(engine->sent.size(), 1u) << "the piece that waited never reaches the engine";
    session->append(speech(20));
    session->finish(speech(1), keep);
    EXPECT_EQ(outcome, DictationStopOutcome::silence());
}

TEST_F(LiveDictationSessionTest, ATidyPastTheBudgetKeepsTheRecognisedText)
{
    tidy = [](const QString &text) { return text.toUpper(); };
    auto session = make(2.8);
    session->finish(speech(3), keep);
    engine->answer(PieceRecognition::text("first"));
    EXPECT_FALSE(outcome) << "waits for the tidy within the budget";
    queue.advance(2.8);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome, DictationStopOutcome::transcript("first"));
    EXPECT_EQ(session->finishReport()->lateCleanups, 1);
    runBackground(); // the late tidy answers and changes nothing
    EXPECT_EQ(*outcome, DictationStopOutcome::transcript("first"));

    outcome.reset();
    auto prompt = make(std::nullopt);
    prompt->finish(speech(3), keep);
    engine->answer(PieceRecognition::text("second"));
    queue.advance(60);
    EXPECT_FALSE(outcome) << "without a budget every tidy is awaited";
    runBackground();
    EXPECT_EQ(outcome, DictationStopOutcome::transcript("SECOND"));
}
