/*
 * Runs the per-app mixer against a real private PulseAudio server and checks the outcome from
 * outside the mixer, through pactl and the server wrapper. SetUp starts a pacat client whose
 * process id is the mixer's key for its stream. Tests then call apply(), which hands over a
 * profile and drains the manual queue, and look at volume, sink or sink list. Queue time moves
 * only when a test moves it, while changes made by the server itself are polled for in real time.
 */
#include "FerrickAudio/AudioDevices.h"
#include "FerrickAudio/PerAppMixer.h"
#include "Platform/fake/ManualClock.h"
#include "Platform/pulse/PulseSoundServer.h"

#include "FerrickSTT/PrivatePulseServer.h"
#include "MixerFakes.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace ferrick::audio;
using namespace ferrick::audio::testsupport;

namespace {

/// A private server with a second null sink and the stream memory, a playing
/// client, and the mixer over it; lane work runs inline on the test's thread.
class PulseMixerTest : public ::testing::Test
{
protected:
    ferrick::testsupport::PrivatePulseServer pulse{
        {"module-null-sink sink_name=second sink_properties=device.description=Second", "module-stream-restore"}};
    std::shared_ptr<ferrick::platform::PulseSoundServer> server;
    // Members are destroyed in reverse order, so the mixer goes before the hal, executor, queue
    // and clock it was built on.
    ferrick::platform::ManualClock clock;
    ferrick::platform::ManualMainQueue queue{clock};
    InlineLaneExecutor executor{queue};
    std::unique_ptr<CombineSinkHAL> hal;
    std::unique_ptr<PerAppMixer> mixer;
    QProcess player;
    QString pid;

    void SetUp() override
    {
        ONDREL_REQUIRE_PULSE(pulse);
        server = std::make_shared<ferrick::platform::PulseSoundServer>(pulse.server(), 5.0);
        // This is wall-clock time, not the manual clock, so a test that needs a new stamp has to
        // sleep for real.
        hal = std::make_unique<CombineSinkHAL>(server, [] { return quint64(QDateTime::currentMSecsSinceEpoch()); });
        mixer = std::make_unique<PerAppMixer>(PerAppMixer::Inputs{
            server, queue, executor, *hal, std::make_shared<HeldStreamLedger>(QString()), {}});
        player.setProcessEnvironment(pulse.clientEnvironment());
        player.start("pacat", {"--playback", "--raw", "--device=spk", "--client-name=fixture", "/dev/zero"});
        ASSERT_TRUE(player.waitForStarted());
        pid = QString::number(player.processId());
        // waitForStarted() only says that the process runs; its stream reaches the server some
        // time later.
        ASSERT_TRUE(waitFor([&] { return stream().has_value(); })) << "the fixture's stream did not appear";
    }

    void TearDown() override
    {
        // GoogleTest runs TearDown even after SetUp gave up early, when the mixer may still be
        // null. Lanes are stopped and the queue drained while the client still plays, because
        // killing it first would take the stream away from under that work.
        if (mixer) {
            mixer->stopAll();
            queue.runPending();
        }
        player.kill();
        player.waitForFinished();
    }

    /// Polls the server (it has no event to wait on from here) until `done` or 20 s.
    static bool waitFor(const std::function<bool()> &done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    // Asks the server anew on each call, so the result shows where the stream is now. A failed
    // listing and a missing stream both give nullopt.
    std::optional<ferrick::platform::SoundStream> stream()
    {
        if (const auto streams = server->streams()) {
            for (const auto &s : *streams) {
                if (QString::number(s.pid) == pid)
                    return s;
            }
        }
        return std::nullopt;
    }

    // Turns a sink name into its index as text, the form in which routes and lane statuses name a
    // sink. The result is empty once the sink is gone, so a test that removes one must look up its
    // tokens first.
    QString sinkToken(const QString &name)
    {
        for (const auto &s : server->sinks().value_or(QList<ferrick::platform::SoundSink>{})) {
            if (s.name == name)
                return QString::number(s.index);
        }
        return {};
    }

    // Returns the first matching line of the whole listing without checking the process id, so it
    // speaks for the player only while no other stream is listed before it.
    QString streamLine(const QString &field)
    {
        const QStringList lines = pulse.pactl({"list", "sink-inputs"}).split('\n');
        for (const QString &line : lines) {
            if (line.trimmed().startsWith(field))
                return line.trimmed();
        }
        return {};
    }

    void apply(float volume, std::optional<QString> route = std::nullopt, std::optional<QString> second = std::nullopt)
    {
        mixer->apply(AppAudioProfile{pid, volume, false, route, second}, AudioApp{pid, {}, {}, 0});
        queue.runPending();
    }
};

TEST_F(PulseMixerTest, AQuarterGainReadsMinusTwelveDecibelsAndUnmixLeavesNoTrace)
{
    const QString key = stream()->memoryKey;
    const auto memoryBefore = server->readStreamMemory(key);
    ASSERT_TRUE(memoryBefore);
    const quint32 ownSink = stream()->sink;

    apply(0.25f, sinkToken("second"));
    // A gain of 0.25 is 20 * log10(0.25) = -12.04 dB. Taken as a position on PulseAudio's cubic
    // volume scale, 0.25 would read about -36 dB instead.
    EXPECT_TRUE(streamLine("Volume:").contains("-12.04 dB")) << streamLine("Volume:").toStdString();
    EXPECT_EQ(QString::number(stream()->sink), sinkToken("second"));

    mixer->stop(pid);
    queue.runPending();
    EXPECT_TRUE(streamLine("Volume:").contains("0.00 dB")) << streamLine("Volume:").toStdString();
    EXPECT_EQ(stream()->sink, ownSink);
    EXPECT_EQ(server->readStreamMemory(key), memoryBefore);
}

TEST_F(PulseMixerTest, CombineSinksAreReplacedAndRemovedWithTheServerAlive)
{
    apply(1.0f, std::nullopt, sinkToken("second"));
    ASSERT_TRUE(server->sinks()->back().name.startsWith(multiOutputPrefix));
    const QString first = server->sinks()->back().name;
    clock.advance(0.01);
    std::this_thread::sleep_for(std::chrono::milliseconds(2)); // a new millisecond stamp
    // Swapping the two outputs must build a new combine sink under a new name, not keep the first
    // one.
    apply(1.0f, sinkToken("second"), sinkToken("spk"));
    const QString second = server->sinks()->back().name;
    EXPECT_NE(first, second);
    EXPECT_TRUE(second.startsWith(multiOutputPrefix));
    apply(1.0f, sinkToken("second"));
    // Goes into and out of a combine sink three times, so that the search at the end would find a
    // sink left over from any round.
    for (int round = 0; round < 3; ++round) {
        apply(1.0f, std::nullopt, sinkToken("second"));
        apply(1.0f, std::nullopt, std::nullopt);
    }
    mixer->stop(pid);
    queue.runPending();
    ASSERT_TRUE(server->serverInfo()) << "the server must survive";
    const auto sinks = server->sinks();
    ASSERT_TRUE(sinks);
    for (const auto &s : *sinks)
        EXPECT_FALSE(s.name.startsWith(multiOutputPrefix)) << s.name.toStdString();
    EXPECT_TRUE(stream().has_value());
}

TEST_F(PulseMixerTest, APinnedSinkRemovedLeavesTheLaneOnTheDefault)
{
    const auto memoryBefore = server->readStreamMemory(stream()->memoryKey);
    apply(1.0f, sinkToken("second"));
    EXPECT_EQ(server->readStreamMemory(stream()->memoryKey), memoryBefore) << "a move is not remembered";
    apply(0.5f, sinkToken("second"));
    const QString spk = sinkToken("spk");
    ASSERT_EQ(QString::number(stream()->sink), sinkToken("second"));
    const int module = pulse.moduleIndex("sink_name=second");
    ASSERT_GE(module, 0);
    pulse.pactl({"unload-module", QString::number(module)});
    // The server moves the orphaned stream by itself after the unload, so the test waits for it to
    // land on spk.
    ASSERT_TRUE(waitFor([&] { return QString::number(stream()->sink) == spk; }));
    // Queue time stands still on its own, so the watchdog's turn is brought on by hand before the
    // lane status is read.
    queue.advance(PerAppMixer::watchdogInterval);
    const MixerLaneStatus status = mixer->laneStatuses().value(pid);
    EXPECT_EQ(status.error, QString("Requested output renderer failed"));
    EXPECT_EQ(status.outputDeviceID, spk);
    EXPECT_TRUE(mixer->hasLane(pid));
}

} // namespace

namespace {

TEST_F(PulseMixerTest, SelectingAnOutputMakesItTheServersDefaultAndOndrelsOwnSinksStayUnlisted)
{
    apply(1.0f, std::nullopt, sinkToken("second")); // a combine sink exists now
    SoundServerRouting routing(server);
    ImmediateExecutor reads;
    AudioController controller(routing, reads);
    controller.refresh();
    QStringList names;
    for (const AudioDevice &d : controller.devices())
        names << d.uid;
    EXPECT_EQ(names, (QStringList{"spk", "second"}));
    std::optional<AudioDevice> switched;
    controller.onSwitched = [&](const AudioDevice &d) { switched = d; };
    controller.select(controller.devices()[1]);
    EXPECT_TRUE(pulse.pactl({"info"}).contains("Default Sink: second"));
    ASSERT_TRUE(switched);
    // The name is the description given to the null sink in the fixture, while the uid compared
    // above is the sink's name.
    EXPECT_EQ(switched->name, "Second");
}

} // namespace
