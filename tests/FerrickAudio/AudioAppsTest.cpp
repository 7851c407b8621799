/*
 * Checks how playing streams on a sound server become the app rows of a mixer. The enumerator
 * turns streams into apps, one per process id, grouping joins the apps that share a bundle, and
 * the formatter makes labels for apps and their output devices. The remaining tests cover change
 * notices: the fake server emits an event, but the callback runs only once the manual main queue
 * is run, so they emit, run the pending work and then compare a call count.
 */
#include "FerrickAudio/AudioApps.h"
#include "Platform/fake/FakeApplicationDirectory.h"
#include "Platform/fake/FakeSoundServer.h"
#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"

#include "MixerFakes.h"

#include <gtest/gtest.h>

using namespace ferrick::audio;
using ferrick::audio::testsupport::InlineLaneExecutor;
using ferrick::platform::ApplicationIdentity;
using ferrick::platform::FakeApplicationDirectory;
using ferrick::platform::FakeSoundServer;

namespace {

// The last field stays 0 because grouping and labels are checked without it; the enumerator tests
// get it from an injected function.
AudioApp app(const QString &pid, std::optional<QString> bundle = std::nullopt, std::optional<QString> name = std::nullopt)
{
    return AudioApp{pid, bundle, name, 0};
}

TEST(AudioAppGroupTest, GroupsByBundleAndKeepsBareProcessesApart)
{
    // Five apps give four groups: 10 and 12 share org.web, and the group stands where its first
    // member stood. The empty bundle of 13 counts as no bundle, so that process is keyed by its
    // own pid.
    const auto groups = AudioAppGroup::group(
        {app("10", "org.web"), app("11"), app("12", "org.web"), app("13", QString("")), app("14")});
    ASSERT_EQ(groups.size(), 4);
    EXPECT_EQ(groups[0].id, "org.web");
    EXPECT_EQ(groups[0].pidKeys(), (QStringList{"10", "12"}));
    EXPECT_EQ(groups[1].id, "11");
    EXPECT_FALSE(groups[1].bundleID);
    EXPECT_EQ(groups[2].id, "13");
    EXPECT_FALSE(groups[2].bundleID);
    // A group lingers only when all its pids are in the given list. With {"10"} alone, 12 is not
    // covered, so the group does not linger.
    EXPECT_TRUE(groups[0].isLingering({"10", "12"}));
    EXPECT_FALSE(groups[0].isLingering({"10"}));
    EXPECT_FALSE(groups[0].isLingering({}));
}

TEST(AudioAppFormatterTest, RowLabelFallsBackToTheBundlesLastPieceThenThePid)
{
    EXPECT_EQ(AudioAppFormatter::rowLabel(app("1", "org.web", QString("  Web \n"))), "Web");
    // A name of spaces is empty after trimming, so the label comes from the bundle, cut after its
    // last dot.
    EXPECT_EQ(AudioAppFormatter::rowLabel(app("1", "org.web.Browser", QString("   "))), "Browser");
    // Splitting "..." at the dots leaves no usable piece, so the whole bundle text is shown
    // instead of an empty label.
    EXPECT_EQ(AudioAppFormatter::rowLabel(app("1", QString("..."))), "...");
    EXPECT_EQ(AudioAppFormatter::rowLabel(app("42")), "App 42");
    const QList<AudioDevice> devices{{"1", "Desk", "", false, AudioTransport::Other},
                                     {"2", "Phones", "", false, AudioTransport::Other}};
    // Route "9" matches neither device. A main route that is gone reads as Default, a secondary
    // one as Off.
    EXPECT_EQ(AudioAppFormatter::routeLabel(QString("9"), devices), "Default");
    EXPECT_EQ(AudioAppFormatter::secondaryRouteLabel(QString("9"), devices), "Off");
    EXPECT_EQ(AudioAppFormatter::secondaryRouteLabel(QString("2"), devices), "Phones");
    // The device already used as the main route is not offered as the second one; an unknown main
    // route removes nothing, so both remain.
    EXPECT_EQ(AudioAppFormatter::selectableSecondaryDevices(QString("1"), devices).size(), 1);
    EXPECT_EQ(AudioAppFormatter::selectableSecondaryDevices(QString("9"), devices).size(), 2);
}

class EnumeratorTest : public ::testing::Test
{
protected:
    std::shared_ptr<FakeSoundServer> server = std::make_shared<FakeSoundServer>();
    FakeApplicationDirectory applications;
    std::map<qint64, qint64> parents;
    // The first function supplies the app's last field, so pid 100 gives 1000. The second looks up
    // a parent when called, so a test can fill the map after construction; a pid missing from it
    // ends the climb.
    SoundServerAppEnumerator enumerator{{server, &applications, [](qint64 pid) { return std::optional<quint64>(pid * 10); },
                                         [this](qint64 pid) -> std::optional<qint64> {
                                             const auto it = parents.find(pid);
                                             return it == parents.end() ? std::nullopt : std::optional(it->second);
                                         }}};
    void SetUp() override { server->addSink("spk", "Speakers"); }
};

TEST_F(EnumeratorTest, ListsProcessesWithAnUncorkedClientStream)
{
    // Two streams of one process must give one app. The corked stream, the one with pid 0 and the
    // one without a client are all left out.
    server->addStream(100, "", "pacat");
    server->addStream(100, "", "pacat");
    server->addStream(200, "", "paused", true);
    server->addStream(0, "", "no pid");
    server->stream(server->addStream(300, "", "module stream"))->client.reset();
    const QList<AudioApp> apps = enumerator.runningAudioApps();
    ASSERT_EQ(apps.size(), 1);
    EXPECT_EQ(apps[0], (AudioApp{"100", std::nullopt, QString("pacat"), 1000}));
}

TEST_F(EnumeratorTest, BundleOnlyFromAnInstalledEntryOfTheProcessOrItsNearestAncestor)
{
    applications.addProcess(100, ApplicationIdentity{"bare", "bare"}); // no entry: not a bundle
    applications.addProcess(7, ApplicationIdentity{"org.web", "Web"});
    applications.addEntry("org.web", {});
    // From 100 the climb passes 50, which has no identity, and reaches 7, whose org.web has an
    // installed entry. The climb from 200 ends at 1 without finding any, and 201 has no parent.
    parents = {{100, 50}, {50, 7}, {200, 1}};
    server->addStream(100, "", "helper");
    server->addStream(200, "", "tool");
    server->addStream(201, "", "tool");
    const QList<AudioApp> apps = enumerator.runningAudioApps();
    ASSERT_EQ(apps.size(), 3);
    EXPECT_EQ(apps[0].bundleID, QString("org.web"));
    EXPECT_EQ(apps[0].displayName, QString("Web"));
    EXPECT_FALSE(apps[1].bundleID);
    EXPECT_FALSE(apps[2].bundleID);
    EXPECT_EQ(AudioAppGroup::group(apps).size(), 3);
}

TEST(ProcessListObserverTest, ReportsOnlyChangesOfThePlayingSet)
{
    ferrick::platform::ManualClock clock;
    ferrick::platform::ManualMainQueue queue(clock);
    auto server = std::make_shared<FakeSoundServer>();
    server->addSink("spk", "Speakers");
    // This stream exists before observing starts, so pid 100 belongs to the set that later reads
    // are compared with.
    const quint32 first = server->addStream(100, "");
    InlineLaneExecutor reads(queue);
    SoundServerProcessListObserver observer(server, queue, reads);
    int changes = 0;
    observer.startObserving([&] { ++changes; });

    server->stream(first)->volume = {1, 1}; // a volume change is not a change of the set
    server->emit(ferrick::platform::SoundServerEvent::Streams);
    // A second stream of pid 100 leaves the set of playing processes at {100}.
    server->addStream(100, "");
    server->emit(ferrick::platform::SoundServerEvent::Streams);
    queue.runPending();
    EXPECT_EQ(changes, 0);

    // Pid 100 still plays through its second stream, so the set grows from {100} to {100, 200}.
    // The two events before the queue runs count as one change.
    server->stream(first)->corked = true;
    server->addStream(200, "");
    server->emit(ferrick::platform::SoundServerEvent::Streams);
    server->emit(ferrick::platform::SoundServerEvent::Streams);
    queue.runPending();
    EXPECT_EQ(changes, 1);

    observer.stopObserving();
    server->removeStream(first);
    server->emit(ferrick::platform::SoundServerEvent::Streams);
    queue.runPending();
    EXPECT_EQ(changes, 1);
}

} // namespace

namespace {

TEST(SoundServerEventBatchTest, ABurstOfFollowedEventsIsOneCallAndNothingRunsAfterTheStop)
{
    using ferrick::platform::SoundServerEvent;
    ferrick::platform::ManualClock clock;
    ferrick::platform::ManualMainQueue queue(clock);
    auto server = std::make_shared<FakeSoundServer>();
    SoundServerEventBatch batch(server, queue);
    int calls = 0;
    batch.start({SoundServerEvent::Streams, SoundServerEvent::Connected}, [&] { ++calls; });

    server->emit(SoundServerEvent::Sinks);
    server->emit(SoundServerEvent::Server);
    queue.runPending();
    EXPECT_EQ(calls, 0) << "kinds not followed";

    server->emit(SoundServerEvent::Streams);
    server->emit(SoundServerEvent::Connected);
    server->emit(SoundServerEvent::Streams);
    EXPECT_EQ(calls, 0) << "nothing before the main queue runs";
    queue.runPending();
    EXPECT_EQ(calls, 1);
    server->emit(SoundServerEvent::Streams);
    queue.runPending();
    EXPECT_EQ(calls, 2) << "the next burst is called again";

    // The call is already queued when the stop comes, so the stop must also disarm work that waits
    // on the main queue.
    server->emit(SoundServerEvent::Streams);
    batch.stop();
    queue.runPending();
    server->emit(SoundServerEvent::Streams);
    queue.runPending();
    EXPECT_EQ(calls, 2) << "a call queued before the stop does not run, nor anything after it";

    int restarted = 0;
    // The same batch can be started again with other kinds and another callback; the first
    // callback must stay silent.
    batch.start({SoundServerEvent::Server}, [&] { ++restarted; });
    server->emit(SoundServerEvent::Server);
    queue.runPending();
    EXPECT_EQ(restarted, 1);
    EXPECT_EQ(calls, 2);
}

} // namespace
