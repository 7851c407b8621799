/*
 * Tests a remote-control channel that lets notifications drive dictation and reports the state
 * back as JSON snapshots. The first part checks the pure functions: parsing a command, rendering a
 * snapshot and choosing a test model. The second part joins a real controller and reader to a fake
 * capturer, notification center and store. There a posted command passes through the channel to
 * the controller, and the resulting snapshot text lands in a vector the tests read. The manual
 * queue decides when queued work and periodic samples run.
 */
#include "FerrickSTT/STTTestChannel.h"

#include "FakeAudioCapturer.h"
#include "FerrickSTT/SpeechController.h"
#include "FerrickSTT/WhisperSTTReader.h"
#include "Platform/fake/FakeDistributedNotificationCenter.h"
#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"
#include "Platform/fake/MemoryDefaultsStore.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace ferrick::stt;
using ferrick::platform::NotificationUserInfo;

namespace {

struct ParseCase {
    const char *name;
    // Empty means the notification carried no user info, which differs from a map without a
    // command.
    std::optional<NotificationUserInfo> userInfo;
    std::optional<STTTestControl::Command> expected;
};
void PrintTo(const ParseCase &c, std::ostream *os)
{
    *os << c.name;
}

// Leaves the "value" key out when no value is passed, so a missing value and an empty one can be
// tested apart.
NotificationUserInfo command(const QString &cmd, std::optional<QString> value = std::nullopt)
{
    NotificationUserInfo map {{"cmd", cmd}};
    if (value)
        map.insert("value", *value);
    return map;
}

class STTTestControlParse : public testing::TestWithParam<ParseCase>
{
};

} // namespace

TEST_P(STTTestControlParse, AcceptsOnlyTheExactForms)
{
    EXPECT_EQ(STTTestControl::parse(GetParam().userInfo), GetParam().expected);
}

// Commands without an argument ignore a value that comes along. Booleans must be lower case.
// Counts may carry a plus sign, so "+3" gives 3, but a leading space, a negative number, 6 or a
// number too long for an integer rejects the whole command. File commands need a path that is not
// empty.
INSTANTIATE_TEST_SUITE_P(
    Rows, STTTestControlParse,
    testing::Values(
        ParseCase {"Start", command("start", "ignored"), STTTestControl::Start {}},
        ParseCase {"Stop", command("stop"), STTTestControl::Stop {}},
        ParseCase {"SuppressTrue", command("suppressMicRelease", "true"), STTTestControl::SuppressMicRelease {true}},
        ParseCase {"SuppressFalse", command("suppressMicRelease", "false"), STTTestControl::SuppressMicRelease {false}},
        ParseCase {"SuppressCapitals", command("suppressMicRelease", "TRUE"), std::nullopt},
        ParseCase {"FailThree", command("failNextEngineStarts", "3"), STTTestControl::FailNextEngineStarts {3}},
        ParseCase {"FailPlusThree", command("failNextEngineStarts", "+3"), STTTestControl::FailNextEngineStarts {3}},
        ParseCase {"FailSix", command("failNextEngineStarts", "6"), std::nullopt},
        ParseCase {"FailHuge", command("failNextEngineStarts", "99999999999999999999"), std::nullopt},
        ParseCase {"SwallowMinusOne", command("swallowNextStarts", "-1"), std::nullopt},
        ParseCase {"SwallowZero", command("swallowNextStarts", "0"), STTTestControl::SwallowNextStarts {0}},
        ParseCase {"SwallowSpaced", command("swallowNextStarts", " 2"), std::nullopt},
        ParseCase {"TranscribeFile", command("transcribeFile", "/tmp/a.wav"), STTTestControl::TranscribeFile {"/tmp/a.wav"}},
        ParseCase {"TranscribeEmpty", command("transcribeFile", ""), std::nullopt},
        ParseCase {"TranscribeWithoutValue", command("transcribeFile"), std::nullopt},
        ParseCase {"DictateFile", command("dictateFile", "/tmp/b.wav"), STTTestControl::DictateFile {"/tmp/b.wav"}},
        ParseCase {"UnknownCommand", command("explode"), std::nullopt},
        ParseCase {"NoCommand", NotificationUserInfo {{"value", "1"}}, std::nullopt},
        ParseCase {"NoUserInfo", std::nullopt, std::nullopt}),
    [](const testing::TestParamInfo<ParseCase> &i) { return i.param.name; });

TEST(STTTestControl, SnapshotKeysAreSortedAndDevicesMayBeAbsent)
{
    STTTestControl::Snapshot s;
    s.fileStatus = "idle";
    s.deliverStatus = "idle";
    const QString empty = STTTestControl::snapshotJSON(s);
    // The comparison is on raw text because parsing the JSON would lose the key order. An absent
    // microphone observation is written as null, so its key stays present.
    EXPECT_TRUE(empty.startsWith("{\"cleanupTimeoutsInARow\":0,\"deliverFailure\":\"\",\"deliverOutcome\":\"\",\"deliverStatus\":\"idle\","
                                 "\"dictationHandlerArrivals\":0,\"fileFailure\":\"\",\"fileStatus\":\"idle\","
                                 "\"micInput\":null,\"micReleaseSuppressed\":false,\"promptWordCount\":0,"
                                 "\"status\":\"idle\",\"timestamp\":0"))
        << empty.toStdString();

    MicInputObservation o;
    o.phase = MicInputObservation::Phase::AfterStart;
    o.nominalRate = 48000;
    // Half a hertz away from the nominal rate, yet still reported as matching below: the rates are
    // not compared for exact equality.
    o.nodeRate = 48000.5;
    s.micInput = o;
    const auto mic = QJsonDocument::fromJson(STTTestControl::snapshotJSON(s).toUtf8()).object()["micInput"].toObject();
    EXPECT_TRUE(mic["requestedDeviceID"].isNull());
    // With no requested device there is nothing to compare, so the answer is null and not false.
    EXPECT_TRUE(mic["engineOnRequestedDevice"].isNull());
    EXPECT_EQ(mic["phase"].toString(), "afterStart");
    EXPECT_TRUE(mic["rateMatchesNominal"].toBool());

    // Kept recordings are counted only where someone looks after them.
    EXPECT_FALSE(empty.contains("recoveredRecordings"));
    // A count of 0 is written out, whereas an unset count leaves the key out altogether.
    s.recoveredRecordings = 0;
    EXPECT_EQ(QJsonDocument::fromJson(STTTestControl::snapshotJSON(s).toUtf8()).object()["recoveredRecordings"], 0);
}

TEST(STTTestControl, OnlyATestBuildMayPointDictationAtATestModel)
{
    ferrick::platform::MemoryDefaultsStore defaults;
    defaults.setValue(STTTestControl::testModelKey, QString("/models/ggml-hello-world.bin"));
    EXPECT_EQ(STTTestControl::testModelOverride(false, defaults), std::nullopt);
    const auto chosen = STTTestControl::testModelOverride(true, defaults);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->model()->whisperFile(), QString("/models/ggml-hello-world.bin"));
    // A value that is not text counts as no override, even in a test build.
    defaults.setValue(STTTestControl::testModelKey, true);
    EXPECT_EQ(STTTestControl::testModelOverride(true, defaults), std::nullopt);
}

namespace {

class STTTestChannelTest : public testing::Test
{
protected:
    STTTestChannelTest()
    {
        WhisperSTTReader::Dependencies d;
        // With no model chosen, stopping a recording leads straight to an outcome and no
        // transcription has to be simulated.
        d.modelProvider = [] { return ModelResolution {ModelResolution::NotChosen {}}; };
        d.capturer = capturer;
        d.mainQueue = &queue;
        // Background jobs run inline on the calling thread, so the tests need no waiting.
        d.background = [](std::function<void()> job) { job(); };
        reader = WhisperSTTReader::create(std::move(d));
        controller = std::make_unique<SpeechController>(reader);
        // Must come before make, which returns null when this key is not set.
        defaults.setValue(STTTestControl::defaultsKey, true);
        // Samples are taken every 0.25 seconds of manual time, and each snapshot is collected in
        // memory.
        channel = STTTestChannel::make(true, defaults, center, *controller, *reader, queue, [this] { return clock.now(); },
                                       0.25, {}, [this](const QString &text) { snapshots.push_back(text); });
    }

    // Needs at least one snapshot, since back() on an empty vector is undefined; the tests call
    // start first, which writes one.
    QJsonObject last() const { return QJsonDocument::fromJson(snapshots.back().toUtf8()).object(); }
    // Runs the queue after posting, so work the command left there for now is finished before the
    // next expectation.
    void send(NotificationUserInfo userInfo)
    {
        center.post(STTTestControl::commandNotification, userInfo);
        queue.runPending();
    }

    std::shared_ptr<fakes::FakeAudioCapturer> capturer = std::make_shared<fakes::FakeAudioCapturer>();
    ferrick::platform::ManualClock clock;
    ferrick::platform::ManualMainQueue queue {clock};
    ferrick::platform::FakeDistributedNotificationCenter center;
    ferrick::platform::MemoryDefaultsStore defaults;
    std::shared_ptr<WhisperSTTReader> reader;
    std::unique_ptr<SpeechController> controller;
    // Declared after the objects it is given, so it is destroyed before the controller, reader,
    // queue and center.
    std::unique_ptr<STTTestChannel> channel;
    std::vector<QString> snapshots;
};

} // namespace

TEST_F(STTTestChannelTest, ExistsOnlyWhenAllowedAndArmed)
{
    EXPECT_EQ(STTTestChannel::make(false, defaults, center, *controller, *reader, queue, {}), nullptr);
    // A separate empty store, because the fixture's own already has the arming key set.
    ferrick::platform::MemoryDefaultsStore unarmed;
    EXPECT_EQ(STTTestChannel::make(true, unarmed, center, *controller, *reader, queue, {}), nullptr);
    ASSERT_TRUE(channel);
}

TEST_F(STTTestChannelTest, CommandsDriveTheControllerAndEachWritesASnapshot)
{
    channel->start();
    ASSERT_EQ(snapshots.size(), 1u);
    // Half a second holds two intervals of 0.25, which with the snapshot from start makes 3.
    queue.advance(0.5);
    EXPECT_EQ(snapshots.size(), 3u) << "a sample every 0.25 s";

    send(command("suppressMicRelease", "true"));
    EXPECT_TRUE(capturer->releaseSuppressed);
    EXPECT_TRUE(last()["micReleaseSuppressed"].toBool());

    send(command("start"));
    EXPECT_EQ(last()["status"].toString(), "recording");
    // The count is taken after the first start, so the ignored second start and the stop account
    // for the 2 added by the time the bad command is checked.
    const auto before = snapshots.size();
    send(command("start"));
    EXPECT_EQ(snapshots.size(), before + 1) << "an ignored start still writes a snapshot";
    send(command("stop"));
    EXPECT_EQ(last()["status"].toString(), "idle") << "no model: the outcome arrives at once";

    send(command("failNextEngineStarts", "9"));
    EXPECT_EQ(snapshots.size(), before + 2) << "an unparseable command writes nothing";

    // Called directly instead of through a notification; it writes its own snapshot, and the two
    // start commands above have not raised the count.
    channel->noteDictationHandlerArrival();
    EXPECT_EQ(last()["dictationHandlerArrivals"].toInt(), 1);

    channel->stop();
    const auto stopped = snapshots.size();
    // One second would have brought four more samples, so the unchanged count shows that sampling
    // has ended as well as command handling.
    queue.advance(1);
    send(command("start"));
    EXPECT_EQ(snapshots.size(), stopped);
}

TEST_F(STTTestChannelTest, FileHooksReportThroughTheSnapshotAndDictationsRunOneAtATime)
{
    channel->start();
    // No file handlers are set yet, so each command fails at once with its own message instead of
    // staying silent.
    send(command("transcribeFile", "/tmp/x.wav"));
    EXPECT_EQ(last()["fileStatus"].toString(), "failed");
    EXPECT_EQ(last()["fileFailure"].toString(), "file transcription is not wired in this build");
    send(command("dictateFile", "/tmp/x.wav"));
    EXPECT_EQ(last()["deliverFailure"].toString(), "dictation from a file is not wired in this build");

    // Keeps each path with its completion callback, so a dictation stays running until the test
    // finishes it.
    std::vector<std::pair<QString, std::function<void(STTTestChannel::DictateResult)>>> running;
    channel->dictateFile = [&running](const QString &path, std::function<void(STTTestChannel::DictateResult)> done) {
        running.push_back({path, std::move(done)});
    };
    send(command("dictateFile", "/tmp/one.wav"));
    send(command("dictateFile", "/tmp/two.wav"));
    ASSERT_EQ(running.size(), 1u) << "the second hand-off waits for the first";
    EXPECT_EQ(last()["deliverStatus"].toString(), "running");
    // The empty first field means success. Finishing the first hand-off starts the waiting one
    // within this same call, with no queue run in between.
    running[0].second({std::nullopt, "pasted"});
    ASSERT_EQ(running.size(), 2u);
    EXPECT_EQ(running[1].first, "/tmp/two.wav");
    // A filled first field is the failure text, which reaches the snapshot unchanged.
    running[1].second({QString("nothing recognised"), ""});
    EXPECT_EQ(last()["deliverStatus"].toString(), "failed");
    EXPECT_EQ(last()["deliverFailure"].toString(), "nothing recognised");
}
