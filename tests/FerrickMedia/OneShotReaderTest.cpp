/*
 * Checks a reader that gets the playing track by single runs of a program instead of a lasting
 * stream, and the parser that turns each answer into a line for the decoder. The tests stand in
 * for the outside world: start launches a read, an answer on the runner settles it, and firing the
 * triggers asks for the next. Failures are counted in a row, and the third ends the reader with a
 * reason it keeps until the next start. Delays run on a manual queue, so time moves only when a
 * test advances it.
 */
#include "FerrickMedia/MprisReadMediaReader.h"
#include "FerrickMedia/MprisReadParser.h"
#include "FerrickMedia/NowPlayingDecoder.h"
#include "MediaTestDoubles.h"
#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace ferrick::media {
namespace {

using Kind = NowPlayingReading::Kind;
using Result = NowPlayingProcessResult;
using test::FakeRunner;
using test::FakeTriggers;
using test::RecordingReader;

struct ParseRow {
    const char *name;
    const char *answer;
    Kind kind;
    // Optional: an empty function is skipped, and rows that expect no line have nothing to check.
    std::function<void(const QJsonObject &)> check = {};
};

class ParseTable : public testing::TestWithParam<ParseRow>
{
};

TEST_P(ParseTable, TurnsTheAnswerIntoALine)
{
    const ParseRow &row = GetParam();
    const NowPlayingReading reading = MprisReadParser::parse(QString::fromUtf8(row.answer));
    ASSERT_EQ(reading.kind, row.kind);
    if (row.kind == Kind::Line) {
        const QJsonObject payload = QJsonDocument::fromJson(reading.line.toUtf8()).object();
        // The decoder is the consumer of these lines, so each one has to be accepted by it,
        // whatever else the row checks.
        ASSERT_TRUE(NowPlayingDecoder::decode(reading.line, 0)) << reading.line.toStdString();
        if (row.check)
            row.check(payload);
    }
}

// An error text, or loaded being anything but true, makes an answer unreadable before its title
// counts; a nil item or an empty title means that nothing plays. Rate 0 on a playing track becomes
// 1, as the position would otherwise stand still, while a paused track keeps 0. A timestamp of
// 1e12 seconds lies over 31,000 years past 2001, more than a four-digit year can hold, so it is
// left out and the line survives.
INSTANTIATE_TEST_SUITE_P(
    Answers, ParseTable,
    testing::Values(
        ParseRow{"ErrWinsOverATitle", R"({"loaded":true,"title":"S","err":"boom"})", Kind::Unreadable},
        ParseRow{"NotLoaded", R"({"loaded":false,"title":"S"})", Kind::Unreadable},
        ParseRow{"LoadedMissing", R"({"title":"S"})", Kind::Unreadable},
        ParseRow{"NotJson", "garbage", Kind::Unreadable},
        ParseRow{"ItemNil", R"({"loaded":true,"itemNil":true})", Kind::NothingPlaying},
        ParseRow{"EmptyTitle", R"({"loaded":true,"itemNil":false,"title":""})", Kind::NothingPlaying},
        ParseRow{"PlayingAtRateZeroPlaysAtOne", R"({"loaded":true,"title":"S","isPlaying":true,"playbackRate":0})",
                 Kind::Line, [](const QJsonObject &p) { EXPECT_EQ(p.value("playbackRate").toDouble(), 1); }},
        ParseRow{"PausedKeepsRateZero", R"({"loaded":true,"title":"S","isPlaying":false,"playbackRate":0})", Kind::Line,
                 [](const QJsonObject &p) { EXPECT_EQ(p.value("playbackRate").toDouble(), 0); }},
        ParseRow{"NumbersAsTextBooleansLeftOut",
                 R"({"loaded":true,"title":"S","playbackRate":"1.5","duration":true,"elapsedTime":null,"client":"vlc"})",
                 Kind::Line,
                 [](const QJsonObject &p) {
                     // A number given as text is still read, but true and null are not numbers and
                     // are dropped. A rate of 1.5 does not imply playing: with isPlaying absent
                     // the track counts as paused.
                     EXPECT_EQ(p.value("playbackRate").toDouble(), 1.5);
                     EXPECT_FALSE(p.contains("duration"));
                     EXPECT_FALSE(p.contains("elapsedTime"));
                     EXPECT_EQ(p.value("bundleIdentifier").toString(), "vlc");
                     EXPECT_EQ(p.value("playing").toBool(), false);
                 }},
        ParseRow{"TimestampCountsFrom2001", R"({"loaded":true,"title":"S","timestamp":0})", Kind::Line,
                 [](const QJsonObject &p) { EXPECT_EQ(p.value("timestamp").toString(), "2001-01-01T00:00:00.000Z"); }},
        ParseRow{"TimestampBeyondYear9999LeftOut", R"({"loaded":true,"title":"S","timestamp":1e12})", Kind::Line,
                 [](const QJsonObject &p) { EXPECT_FALSE(p.contains("timestamp")); }}),
    [](const testing::TestParamInfo<ParseRow> &info) { return info.param.name; });

const QString playing = QStringLiteral(R"({"loaded":true,"title":"S","isPlaying":true})");
const QString idle = QStringLiteral(R"({"loaded":true,"itemNil":true})");

class OneShotReaderTest : public testing::Test
{
protected:
    void start()
    {
        reader.start([this](const QString &line) { lines.append(line); }, [this] { ++terminations; });
    }

    platform::ManualClock clock{1000};
    platform::ManualMainQueue queue{clock};
    FakeRunner runner;
    RecordingReader commands;
    FakeTriggers triggers;
    // The last two arguments are the failures in a row before giving up and the seconds between
    // the last command and the read that follows it.
    MprisReadMediaReader reader{runner, commands, triggers, queue, clock, 3, 0.5};
    QStringList lines;
    int terminations = 0;
};

TEST_F(OneShotReaderTest, ThreeFailuresInARowGiveUpWithTheLastRefusal)
{
    start();
    runner.answer({Result::Kind::TimedOut, {}, 0});
    triggers.fire();
    runner.answer({Result::Kind::TimedOut, {}, 0});
    triggers.fire();
    // An answer that cannot be parsed counts as a failure just like a time-out, and the refusal
    // reported is that of the last failure.
    runner.answerOutput(QStringLiteral("not json"));
    EXPECT_EQ(terminations, 1);
    EXPECT_EQ(reader.lastRefusal(), MediaReaderRefusal::UnreadableAnswer);
    EXPECT_FALSE(reader.isRunning());
    // A failed read schedules another even though the panel was never opened. The third failure
    // gives up instead, which leaves two calls.
    EXPECT_EQ(triggers.calls.filter("reschedule"), QStringList(2, "reschedule playing"));
    // A restart clears the refusal.
    start();
    EXPECT_FALSE(reader.lastRefusal());
}

TEST_F(OneShotReaderTest, AGoodAnswerStartsTheCountAgainAndKindsMapToRefusals)
{
    start();
    runner.answer({Result::Kind::TimedOut, {}, 0});
    triggers.fire();
    runner.answer({Result::Kind::TimedOut, {}, 0});
    triggers.fire();
    // Two failures stand at this point; the good answer sets the count back to 0, so the two that
    // follow do not end the reader.
    runner.answerOutput(playing);
    for (const Result::Kind kind : {Result::Kind::Failed, Result::Kind::CouldNotLaunch}) {
        triggers.fire();
        runner.answer({kind, {}, 1});
    }
    EXPECT_EQ(terminations, 0);
    triggers.fire();
    // The third failure since the good answer. Output over the cap has no refusal of its own and
    // is reported as CouldNotRun.
    runner.answer({Result::Kind::TooMuchOutput, {}, 0});
    EXPECT_EQ(reader.lastRefusal(), MediaReaderRefusal::CouldNotRun);
    // Failed reads deliver no line, so the single good answer is the whole list.
    EXPECT_EQ(lines.size(), 1);
}

TEST_F(OneShotReaderTest, ReadsAskedForInFlightBecomeExactlyOneMore)
{
    start();
    // One read is already running, so these three requests are remembered as a single pending one.
    reader.refreshNow();
    reader.refreshNow();
    triggers.fire();
    EXPECT_EQ(runner.runs, 1);
    runner.answerOutput(idle);
    EXPECT_EQ(runner.runs, 2);
    // The follow-up read had no requests during its run, so nothing more is started after it.
    runner.answerOutput(idle);
    EXPECT_EQ(runner.runs, 2);
    EXPECT_EQ(lines, QStringList(2, MprisReadMediaReader::idleLine()));
}

TEST_F(OneShotReaderTest, CommandsGoToTheHelperAndOneReadFollowsTheLast)
{
    start();
    runner.answerOutput(playing);
    // Each command restarts the delay. The first would read at 0.5 s, but the seek at 0.2 s moves
    // that to 0.7 s: at 0.6 s there is still one run, at 0.8 s there are two.
    reader.send(MediaCommand::Play);
    queue.advance(0.2);
    reader.seek(12);
    queue.advance(0.4);
    EXPECT_EQ(runner.runs, 1);
    queue.advance(0.2);
    EXPECT_EQ(runner.runs, 2);
    EXPECT_EQ(commands.calls, (QStringList{"send play", "seek 12"}));
}

TEST_F(OneShotReaderTest, ThePollTimerRunsOnlyWhileThePanelIsOpen)
{
    start();
    runner.answerOutput(playing);
    // With the panel closed a good answer sets no timer.
    EXPECT_TRUE(triggers.calls.filter("reschedule").isEmpty());
    reader.setPanelOpen(true);
    EXPECT_EQ(runner.runs, 2) << "opening reads at once";
    // Opening an open panel is no change and must not cost another read.
    reader.setPanelOpen(true);
    EXPECT_EQ(runner.runs, 2);
    runner.answerOutput(idle);
    // The timer is set anew after each answer while the panel is open, with the pace chosen by
    // what that answer said.
    EXPECT_EQ(triggers.calls.last(), "reschedule idle");
    reader.setPanelOpen(false);
    EXPECT_EQ(triggers.calls.last(), "cancelTimer");
}

TEST_F(OneShotReaderTest, AStopDropsTheReadInFlight)
{
    start();
    // Copied so that it can still be called after the stop, as a runner would whose answer was
    // already on its way when it was cancelled.
    auto late = runner.pending;
    reader.stop();
    EXPECT_EQ(runner.cancels, 1);
    late({Result::Kind::Output, playing, 0});
    EXPECT_TRUE(lines.isEmpty());
    EXPECT_EQ(terminations, 0);
}

} // namespace
} // namespace ferrick::media
