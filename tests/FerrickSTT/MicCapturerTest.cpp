#include "FerrickSTT/MicCapturer.h"
#include "FerrickSTT/RecordingSpool.h"
#include "FerrickSTT/AudioFloatConverter.h"
#include "Platform/ExtendedAttributes.h"
#include "Platform/fake/FakeMicAudioEngine.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ferrick::stt;
using ferrick::platform::AudioPcmBuffer;
using ferrick::platform::FakeMicAudioEngine;
using ferrick::platform::FakeMicWorld;
using ferrick::platform::MicEngineFailure;

namespace {

class MicCapturerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        world->sources = {{"default-mic", {48000, 2}}, {"usb", {44100, 1}}};
        world->defaultInput = "default-mic";
    }

    std::shared_ptr<MicCapturer> make(STTRecordingPolicy policy = {})
    {
        MicCapturer::Dependencies d;
        d.deviceProvider = [this] { return chosen; };
        d.makeEngine = [this] { return std::make_unique<FakeMicAudioEngine>(world); };
        d.scheduleWatchdog = [this](int ms, std::function<void()> work) { scheduled.push_back({ms, std::move(work)}); };
        d.nominalRate = [this](const QString &id) { return world->sources.value(id).sampleRate; };
        d.systemDefaultInput = [this] { return world->defaultInput; };
        d.observationSink = [this](const MicInputObservation &o) { observations.push_back(o); };
        return std::make_shared<MicCapturer>(policy, std::move(d));
    }

    FakeMicAudioEngine &engine(MicCapturer &c) { return *static_cast<FakeMicAudioEngine *>(c.engine()); }

    // Runs the scheduled work in order, as the main queue would.
    void runScheduled()
    {
        while (!scheduled.empty()) {
            auto item = std::move(scheduled.front());
            scheduled.erase(scheduled.begin());
            item.second();
        }
    }

    static AudioPcmBuffer slice(double rate, int channels, int frames, float value = 0.25f)
    {
        return AudioPcmBuffer{rate, channels, std::vector<float>(std::size_t(frames * channels), value)};
    }

    std::shared_ptr<FakeMicWorld> world = std::make_shared<FakeMicWorld>();
    std::optional<QString> chosen;
    std::vector<std::pair<int, std::function<void()>>> scheduled;
    std::vector<MicInputObservation> observations;
};

} // namespace

TEST_F(MicCapturerTest, RecordsTheSystemInputAndDrainsSixteenKilohertzMono)
{
    auto capturer = make();
    capturer->start();
    EXPECT_TRUE(engine(*capturer).isRunning());
    EXPECT_EQ(engine(*capturer).currentDevice(), "default-mic");
    ASSERT_TRUE(capturer->latestInputObservation());
    const MicInputObservation o = *capturer->latestInputObservation();
    EXPECT_EQ(o.phase, MicInputObservation::Phase::AfterStart);
    EXPECT_EQ(o.requestedDeviceID, std::nullopt);
    EXPECT_EQ(o.referenceDeviceID, "default-mic");
    EXPECT_TRUE(o.rateMatchesNominal());
    EXPECT_TRUE(o.isRunning);

    const int callsBefore = int(world->calls.size());
    capturer->start(); // already capturing: nothing happens
    EXPECT_EQ(world->calls.size(), callsBefore);

    EXPECT_TRUE(capturer->drainNewFloats().empty());
    for (int i = 0; i < 10; ++i)
        engine(*capturer).deliver(slice(48000, 2, 960));
    std::vector<float> live = capturer->drainNewFloats();
    engine(*capturer).deliver(slice(48000, 2, 960));
    const std::vector<float> rest = capturer->stopAndDrainRemainingFloats();
    EXPECT_NEAR(double(live.size() + rest.size()), 3520, 4);
    EXPECT_FALSE(engine(*capturer).isRunning());

    // A stop before the watchdog's second makes its check a no-op.
    runScheduled();
    EXPECT_EQ(world->enginesMade, 1);
}

TEST_F(MicCapturerTest, AMismatchedDeviceRollsBackToTheSystemInput)
{
    world->deliversRate["usb"] = 48000; // nominal 44100: more than 1 Hz apart
    chosen = "usb";
    auto capturer = make();
    capturer->start();
    EXPECT_EQ(engine(*capturer).currentDevice(), "default-mic");
    ASSERT_GE(observations.size(), 2u);
    EXPECT_EQ(observations.front().phase, MicInputObservation::Phase::BeforeStart);
    EXPECT_EQ(observations.front().requestedDeviceID, "usb");
    const MicInputObservation after = observations.back();
    EXPECT_EQ(after.phase, MicInputObservation::Phase::AfterStart);
    EXPECT_TRUE(after.rolledBack);
    EXPECT_EQ(after.requestedDeviceID, "usb");
    EXPECT_EQ(after.engineOnRequestedDevice(), false);
}

TEST_F(MicCapturerTest, RatesWithinOneHertzAreAccepted)
{
    world->deliversRate["usb"] = 44101;
    chosen = "usb";
    auto capturer = make();
    capturer->start();
    EXPECT_EQ(engine(*capturer).currentDevice(), "usb");
    EXPECT_FALSE(capturer->latestInputObservation()->rolledBack);
}

TEST_F(MicCapturerTest, WithoutADefaultInputTheStartFails)
{
    world->defaultInput.reset();
    auto capturer = make();
    try {
        capturer->start();
        FAIL() << "started without an input";
    } catch (const MicCapturer::StartFailure &f) {
        EXPECT_EQ(f.kind, MicCapturer::StartFailure::Kind::NoMicrophone);
    }
}

TEST_F(MicCapturerTest, ANotRunningStartIsRetriedOnce)
{
    auto once = make();
    once->setFailNextStarts(1);
    once->start();
    EXPECT_TRUE(engine(*once).isRunning());

    auto twice = make();
    twice->setFailNextStarts(2);
    try {
        twice->start();
        FAIL() << "a twice failing start returned";
    } catch (const MicCapturer::StartFailure &f) {
        EXPECT_EQ(f.kind, MicCapturer::StartFailure::Kind::EngineReportedNotRunning);
    }
    EXPECT_FALSE(engine(*twice).isRunning());
}

TEST_F(MicCapturerTest, ASilentStartIsRetriedThenReported)
{
    auto capturer = make();
    int silentReports = 0;
    capturer->setOnSilentStart([&] { ++silentReports; });
    capturer->setSwallowNextStarts(2);
    capturer->start();
    engine(*capturer).deliver(slice(48000, 2, 960)); // swallowed
    ASSERT_EQ(scheduled.size(), 1u);
    EXPECT_EQ(scheduled[0].first, 1000);
    auto first = std::move(scheduled[0].second);
    scheduled.clear();
    first();
    ASSERT_EQ(scheduled.size(), 1u);
    EXPECT_EQ(scheduled[0].first, 2000);
    EXPECT_EQ(silentReports, 0);
    runScheduled();
    EXPECT_EQ(silentReports, 1);
    EXPECT_FALSE(engine(*capturer).isRunning());

    auto recovered = make();
    recovered->setSwallowNextStarts(1);
    recovered->start();
    ASSERT_EQ(scheduled.size(), 1u);
    auto check = std::move(scheduled[0].second);
    scheduled.clear();
    check(); // the silence check restarts; that second session records
    engine(*recovered).deliver(slice(48000, 2, 960));
    EXPECT_EQ(recovered->capturedFrames(), 960);
    runScheduled();
    EXPECT_TRUE(engine(*recovered).isRunning());
}

TEST_F(MicCapturerTest, KeepsTheBufferThatCrossesTheCapAndDropsTheRest)
{
    STTRecordingPolicy policy;
    policy.maxRecordingSeconds = 0.05; // 2400 frames at 48 kHz
    auto capturer = make(policy);
    capturer->start();
    for (int i = 0; i < 5; ++i)
        engine(*capturer).deliver(slice(48000, 2, 1000));
    EXPECT_EQ(capturer->capturedFrames(), 3000);
}

TEST_F(MicCapturerTest, SuppressedReleaseKeepsTheInputButIgnoresLateAudio)
{
    auto capturer = make();
    capturer->setReleaseSuppressed(true);
    capturer->start();
    engine(*capturer).deliver(slice(48000, 2, 4800));
    EXPECT_NEAR(double(capturer->stopAndDrainFloats().size()), 1600, 2);
    EXPECT_TRUE(engine(*capturer).isRunning());
    EXPECT_TRUE(engine(*capturer).hasTap());
    engine(*capturer).deliver(slice(48000, 2, 4800));
    EXPECT_TRUE(capturer->stopAndDrainFloats().empty());
}

TEST_F(MicCapturerTest, StreamsIntoTheSpoolAndAnUnpluggedInputStopsKeepingTheAudio)
{
    QTemporaryDir dir;
    auto spool = std::make_shared<RecordingSpool>(dir.path(), [] { return 1e9; },
                                                  std::make_shared<ferrick::platform::PosixExtendedAttributes>());
    auto recording = spool->begin();
    ASSERT_TRUE(recording);
    auto capturer = make();
    int lost = 0;
    capturer->setOnInputLost([&] { ++lost; });
    capturer->setSpool(recording);
    capturer->start();
    for (int i = 0; i < 50; ++i)
        engine(*capturer).deliver(slice(48000, 2, 960, 0.125f));
    engine(*capturer).loseInput();
    runScheduled();
    EXPECT_EQ(lost, 1);
    const std::vector<float> samples = capturer->stopAndDrainFloats();
    EXPECT_NEAR(double(samples.size()), 16000, 4);
    capturer->setSpool(nullptr);
    EXPECT_NEAR(double(recording->frameCount()), 16000, 4);
    recording->finish(SpoolDisposition::Keep);
    const auto kept = spool->pending();
    ASSERT_EQ(kept.size(), 1);
    const std::vector<float> back = AudioFloatConverter::floatsFromWav(kept[0].path);
    ASSERT_GT(back.size(), 8000u);
    EXPECT_NEAR(back[8000], 0.125f, 1e-3);
}

TEST_F(MicCapturerTest, TestSwitchesAreClamped)
{
    auto capturer = make();
    capturer->setFailNextStarts(9);
    // Five failures stored: two starts spend two each, the fifth fails only the
    // third start's first attempt and its retry runs.
    for (int i = 0; i < 2; ++i)
        EXPECT_THROW(capturer->start(), MicCapturer::StartFailure);
    capturer->start();
    EXPECT_TRUE(engine(*capturer).isRunning());
}
