/*
 * Checks the channel that lets a test run steer the mixer by posted notifications and read back a
 * JSON snapshot. A table covers how a command's text fields are parsed. One longer test then joins
 * the real controller and mixer to a fake sound server, posts commands and compares the written
 * file byte for byte. Lane results pass through the manual main queue, so the queue has to be run
 * before the snapshot is looked at.
 */
#include "Platform/SnapshotWriter.h"
#include "FerrickAudio/MixerTestChannel.h"

#include "FerrickAudio/MixerController.h"
#include "Platform/fake/FakeDistributedNotificationCenter.h"
#include "Platform/fake/FakeSoundServer.h"
#include "Platform/fake/ManualClock.h"
#include "Platform/fake/MemoryDefaultsStore.h"

#include "MixerFakes.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ferrick::audio;
using namespace ferrick::audio::testsupport;
using ferrick::platform::NotificationUserInfo;

namespace {

// One row of the parse table. An empty expected value means that the command is refused, and the
// name becomes the ending of the test's name, so it must be unique and hold only letters, digits
// or underscores.
struct ParseRow {
    const char *name;
    std::optional<NotificationUserInfo> info;
    std::optional<MixerTestControl::Command> expected;
};

class MixerTestParse : public ::testing::TestWithParam<ParseRow>
{
};

TEST_P(MixerTestParse, Commands)
{
    EXPECT_EQ(MixerTestControl::parse(GetParam().info), GetParam().expected);
}

using namespace MixerTestControl;
// Numbers out of range and text that is no number are treated differently: a volume of 1.5 becomes
// 1 and -3 becomes 0, while " 1", "0.5x" and "nan" refuse the whole command. Seconds are not
// clamped: -5 is refused. Command names and the true value must match in case as well.
INSTANTIATE_TEST_SUITE_P(
    Table, MixerTestParse,
    ::testing::Values(ParseRow{"NoInfo", std::nullopt, std::nullopt},
                      ParseRow{"NoCommand", NotificationUserInfo{{"pid", "1"}}, std::nullopt},
                      ParseRow{"ShowTab", NotificationUserInfo{{"cmd", "showTab"}}, MixerTestControl::Command{MixerTestControl::ShowTab{}}},
                      ParseRow{"Mix", NotificationUserInfo{{"cmd", "mix"}, {"pid", "12"}, {"volume", "0.25"}},
                               Command{Mix{"12", 0.25f}}},
                      ParseRow{"MixClampsHigh", NotificationUserInfo{{"cmd", "mix"}, {"pid", "12"}, {"volume", "1.5"}},
                               Command{Mix{"12", 1.0f}}},
                      ParseRow{"MixClampsLow", NotificationUserInfo{{"cmd", "mix"}, {"pid", "12"}, {"volume", "-3"}},
                               Command{Mix{"12", 0.0f}}},
                      ParseRow{"MixLeadingBlank", NotificationUserInfo{{"cmd", "mix"}, {"pid", "1"}, {"volume", " 1"}},
                               std::nullopt},
                      ParseRow{"MixTrailing", NotificationUserInfo{{"cmd", "mix"}, {"pid", "1"}, {"volume", "0.5x"}},
                               std::nullopt},
                      ParseRow{"MixNaN", NotificationUserInfo{{"cmd", "mix"}, {"pid", "1"}, {"volume", "nan"}},
                               std::nullopt},
                      ParseRow{"MixNoVolume", NotificationUserInfo{{"cmd", "mix"}, {"pid", "1"}}, std::nullopt},
                      ParseRow{"Unmix", NotificationUserInfo{{"cmd", "unmix"}, {"pid", "3"}}, Command{Unmix{"3"}}},
                      ParseRow{"UnmixEmptyPid", NotificationUserInfo{{"cmd", "unmix"}, {"pid", ""}}, std::nullopt},
                      ParseRow{"Suppress", NotificationUserInfo{{"cmd", "suppressAutoRecovery"}, {"value", "true"}},
                               Command{SuppressAutoRecovery{true}}},
                      ParseRow{"SuppressCapitals",
                               NotificationUserInfo{{"cmd", "suppressAutoRecovery"}, {"value", "TRUE"}}, std::nullopt},
                      ParseRow{"UnmixAll", NotificationUserInfo{{"cmd", "unmixAll"}}, Command{UnmixAll{}}},
                      ParseRow{"AdvanceClock", NotificationUserInfo{{"cmd", "advanceClock"}, {"seconds", "61"}},
                               Command{AdvanceClock{61}}},
                      ParseRow{"AdvanceClockBackwards",
                               NotificationUserInfo{{"cmd", "advanceClock"}, {"seconds", "-5"}}, std::nullopt},
                      ParseRow{"AdvanceClockNoSeconds", NotificationUserInfo{{"cmd", "advanceClock"}}, std::nullopt},
                      ParseRow{"CaseSensitive", NotificationUserInfo{{"cmd", "UnmixAll"}}, std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(MixerTestChannelTest, MixAndUnmixDriveTheMixerAndEachWritesASnapshot)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/mixer.json";
    ferrick::platform::ManualClock clock(10);
    // The queue runs on the manual clock and does its work when told to, so the test decides when
    // a lane's result arrives.
    ferrick::platform::ManualMainQueue queue(clock);
    auto server = std::make_shared<ferrick::platform::FakeSoundServer>();
    server->addSink("a", "A");
    server->addStream(100, "a");
    InlineLaneExecutor executor(queue);
    FakeAggregateHAL hal;
    PerAppMixer mixer({server, queue, executor, hal, std::make_shared<HeldStreamLedger>(QString()), {}});
    ListedApps apps;
    QuietObserver observer;
    MixerController controller(apps, mixer, observer, executor);
    ferrick::platform::MemoryDefaultsStore defaults;
    // Two conditions must hold before a channel is made: this stored setting and the flag passed
    // to make. With the setting on, the first call below still gives none because its flag is
    // false.
    defaults.setValue(MixerTestControl::defaultsKey, true);
    ferrick::platform::FakeDistributedNotificationCenter center;
    EXPECT_FALSE(MixerTestChannel::make({controller, mixer, queue, [] { return 1.5; }}, false, defaults, center, path));
    auto channel = MixerTestChannel::make({controller, mixer, queue, [] { return 1.5; }}, true, defaults, center, path);
    ASSERT_TRUE(channel);
    // The time comes from the function passed in, which is fixed at 1.5, so the whole text can be
    // compared.
    EXPECT_EQ(channel->snapshot(), R"({"timestamp":1.5,"activeAppIDs":[],"persistentlySilent":[],"lanes":[]})");

    // The app is listed only now, and the test itself never refreshes the controller. The mix
    // command therefore has to bring the list up to date before 100 can count as playing and get a
    // lane.
    apps.apps = {AudioApp{"100", {}, {}, 0}};
    center.post("app.ferrick.test.mixer.command", {{"cmd", "mix"}, {"pid", "100"}, {"volume", "0.25"}});
    queue.runPending();
    // The file is written in the background. Without this wait the read below could come before
    // the write is done; the limit of 20 seconds keeps a stuck write from hanging the test.
    EXPECT_TRUE(ferrick::platform::SnapshotWriter::finishBackgroundWrites(std::chrono::seconds(20)));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(),
              R"({"timestamp":1.5,"activeAppIDs":["100"],"persistentlySilent":[],"lanes":[{"appID":"100","streams":1,"sink":"0"}]})");
    // 555 is not among the listed apps, so its volume may be stored but must not open a lane.
    center.post("app.ferrick.test.mixer.command", {{"cmd", "mix"}, {"pid", "555"}, {"volume", "0.5"}});
    queue.runPending();
    EXPECT_EQ(mixer.activeAppIDs(), QStringList{"100"}) << "an idle pid gets no lane";
    // The queue is not run after this command: the lane has to leave the active ids at once,
    // before any result of its release comes back.
    center.post("app.ferrick.test.mixer.command", {{"cmd", "unmix"}, {"pid", "100"}});
    EXPECT_TRUE(mixer.activeAppIDs().isEmpty());
    channel->stop();
}

} // namespace
