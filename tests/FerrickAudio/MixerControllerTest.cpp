/*
 * Drives the mixer controller through fakes and checks which apps it lists, which profiles it
 * stores and which calls reach the engine. A test sets the playing apps, refreshes with a time in
 * seconds given by hand, then reads the controller's state and the recorded calls. With the first
 * fixture a listing is answered inside the refresh call; with the second the answers are held, so
 * a test can deliver them late, out of order or after the controller is gone.
 */
#include "FerrickAudio/MixerController.h"

#include "MixerFakes.h"

#include <gtest/gtest.h>

using namespace ferrick::audio;
using namespace ferrick::audio::testsupport;

namespace {

class MixerControllerTest : public ::testing::Test
{
protected:
    ListedApps apps;
    RecordingMixing mixing;
    QuietObserver observer;
    ImmediateExecutor reads;
    // Declared after the fakes it works on, so that it is destroyed before them.
    MixerController controller{apps, mixing, observer, reads};

    static AudioApp app(const QString &pid, quint64 startTime = 5) { return AudioApp{pid, std::nullopt, std::nullopt, startTime}; }
};

TEST_F(MixerControllerTest, AFinishedApplicationLingersForAMinuteThenIsForgotten)
{
    apps.apps = {app("1"), app("2")};
    controller.refresh(100);
    apps.apps = {app("1")};
    controller.refresh(110);
    EXPECT_EQ(controller.runningApps().size(), 2);
    EXPECT_EQ(controller.recentlyFinishedAppIDs(), (QSet<QString>{"2"}));
    // The minute runs from the last listing that had 2, at 100, and not from 110, when it was
    // found missing. At 159.9 only 59.9 seconds have passed, so it stays; at 160 it goes.
    controller.refresh(159.9);
    EXPECT_EQ(controller.runningApps().size(), 2);
    controller.refresh(160);
    EXPECT_EQ(controller.runningApps().size(), 1);
    EXPECT_TRUE(controller.recentlyFinishedAppIDs().isEmpty());
}

TEST_F(MixerControllerTest, ChangesApplyToPlayingAppsAndStopLingeringOnesAndNeutralProfiles)
{
    apps.apps = {app("1"), app("2")};
    controller.refresh(0);
    apps.apps = {app("1")};
    controller.refresh(1);
    // App 1 plays, so 0.5 is applied. App 2 only lingers, so its mute is stored and its lane
    // stopped. Volume 1.0 makes the profile of 1 neutral, which needs no lane, hence the last
    // stop.
    controller.setVolume(0.5f, "1");
    controller.setMuted(true, "2");
    controller.setVolume(1.0f, "1");
    EXPECT_EQ(mixing.calls, (QStringList{"apply 1 0.5", "stop 2", "stop 1"}));
    EXPECT_TRUE(controller.profile("2").isMuted);
    // Asking for an unknown id answers with a neutral profile but stores nothing.
    EXPECT_TRUE(controller.profile("3").isNeutral());
    EXPECT_FALSE(controller.profiles().contains("3"));
}

TEST_F(MixerControllerTest, AStoredProfileGetsItsLaneBackWhenTheApplicationPlaysAgain)
{
    apps.apps = {app("1")};
    controller.refresh(0);
    apps.apps = {};
    controller.refresh(1);
    controller.setMuted(true, "1"); // set while it lingers: stored, lane stopped
    ASSERT_EQ(mixing.calls, (QStringList{"stop 1"}));
    apps.apps = {app("1")};
    controller.refresh(2);
    // The fake records the id and the volume but not the mute, so a muted profile at full volume
    // reads as "apply 1 1".
    EXPECT_EQ(mixing.calls.last(), "apply 1 1");
    EXPECT_TRUE(mixing.hasLane("1"));
    // Playing on: no second apply.
    controller.refresh(3);
    EXPECT_EQ(mixing.calls.size(), 2);
}

TEST_F(MixerControllerTest, AProfileDoesNotPassToALaterProcessReusingTheId)
{
    apps.apps = {app("1", 5)};
    controller.refresh(0);
    controller.setVolume(0.25f, "1");
    // Same id, but start time 9 instead of 5: another process took the id between two refreshes,
    // with no listing in between that lacked it.
    apps.apps = {app("1", 9)};
    controller.refresh(1);
    EXPECT_EQ(mixing.calls, (QStringList{"apply 1 0.25", "stop 1"}));
    EXPECT_FALSE(controller.profiles().contains("1"));
    EXPECT_FALSE(mixing.hasLane("1"));
}

TEST_F(MixerControllerTest, ResetAndDeactivateAll)
{
    apps.apps = {app("1")};
    controller.refresh(0);
    controller.setVolume(0.5f, "1");
    int changes = 0;
    auto sub = controller.changed.connect([&] { ++changes; });
    // Resetting an id without a profile still stops it in the engine and signals one change.
    controller.reset("7");
    EXPECT_EQ(changes, 1);
    controller.deactivateAll();
    EXPECT_EQ(mixing.calls, (QStringList{"apply 1 0.5", "stop 7", "stopAll"}));
    EXPECT_TRUE(controller.profiles().contains("1"));
}

TEST_F(MixerControllerTest, TheObservationRefreshesWithTheCurrentTime)
{
    controller.now = [] { return 50.0; };
    controller.start();
    apps.apps = {app("4")};
    ASSERT_TRUE(observer.onChange);
    observer.onChange();
    EXPECT_EQ(controller.runningApps().size(), 1);
    controller.stop();
    EXPECT_FALSE(observer.onChange);
}

// Hiding the tab stops following the playing set, unless a stored profile
// lost its lane while its program lingered: then following goes on until
// the program plays again (and gets its lane back) or is forgotten.
TEST_F(MixerControllerTest, FollowingEndsWhenHiddenUnlessAProfileWaitsForItsProgram)
{
    controller.now = [] { return 0.0; };
    apps.apps = {app("1")};
    controller.refresh(0);
    controller.start();
    controller.stop();
    EXPECT_FALSE(observer.onChange) << "nothing waits";

    controller.start();
    // The program vanishes while it is followed and so lingers. Muting it then leaves a profile
    // without a lane, the state in which stop has to keep the observation.
    apps.apps = {};
    observer.fire();
    controller.setMuted(true, "1"); // while it lingers: stored, lane stopped
    controller.stop();
    ASSERT_TRUE(observer.onChange) << "the muted program is waited for";
    apps.apps = {app("1")};
    observer.fire();
    EXPECT_EQ(mixing.calls.last(), "apply 1 1") << "it plays again and gets its lane";
    // The observation ended within the callback that gave the lane back, as nothing waits any more
    // and the tab is still hidden.
    EXPECT_FALSE(observer.onChange);

    controller.setVolume(0.5f, "1");
    apps.apps = {};
    controller.refresh(1);
    controller.setMuted(true, "1");
    EXPECT_TRUE(controller.isFollowing()) << "a change made while hidden starts the wait";
    controller.refresh(61);
    EXPECT_FALSE(controller.isFollowing()) << "a forgotten program is not waited for";
}

// The playing applications are listed on a worker and the listings come
// back later: each is taken in turn, one overtaken by a later listing already
// taken is dropped, and what waits on a refresh runs either way.
class MixerControllerAnswersTest : public MixerControllerTest
{
protected:
    HeldAnswers held;
    // Held by pointer so that a test can destroy the controller while answers are outstanding.
    std::unique_ptr<MixerController> late = std::make_unique<MixerController>(apps, mixing, observer, held);
    QStringList done;
};

TEST_F(MixerControllerAnswersTest, ARefreshWhileOneIsOnItsWayTakesBothInTurn)
{
    apps.apps = {app("1"), app("2")};
    late->refresh(100, [&] { done << "first"; });
    EXPECT_TRUE(late->runningApps().isEmpty()) << "nothing is listed on the caller's thread";
    apps.apps = {app("1")};
    late->refresh(110, [&] { done << "second"; });
    // A delivered answer leaves the held list, so index 0 is the first refresh here and the second
    // one at the next delivery.
    held.deliver(0);
    EXPECT_EQ(late->runningApps().size(), 2);
    EXPECT_TRUE(late->recentlyFinishedAppIDs().isEmpty());
    held.deliver(0);
    EXPECT_EQ(late->recentlyFinishedAppIDs(), (QSet<QString>{"2"})) << "2 stopped between the two listings";
    EXPECT_EQ(done, (QStringList{"first", "second"}));
}

TEST_F(MixerControllerAnswersTest, AListingOvertakenByALaterOneIsDropped)
{
    apps.apps = {app("1"), app("2")};
    late->refresh(100);
    held.deliver(0);
    late->refresh(105, [&] { done << "older"; }); // 1 and 2 still play when this one reads
    apps.apps = {app("1")};
    late->refresh(110, [&] { done << "newer"; });
    held.deliver(1);
    ASSERT_EQ(late->recentlyFinishedAppIDs(), (QSet<QString>{"2"}));
    held.deliver(0);
    EXPECT_EQ(late->recentlyFinishedAppIDs(), (QSet<QString>{"2"})) << "the older listing must not revive 2";
    EXPECT_EQ(late->runningApps().size(), 2);
    EXPECT_EQ(done, (QStringList{"newer", "older"})) << "what waits on a refresh runs, taken or dropped";
}

TEST_F(MixerControllerAnswersTest, NothingIsTakenOnceTheControllerIsGone)
{
    apps.apps = {app("1")};
    late->refresh(0, [&] { done << "after"; });
    late.reset();
    // The completion is still called, but with the controller gone it must reach neither the
    // engine nor the caller's callback.
    held.deliver(0);
    EXPECT_TRUE(done.isEmpty());
    EXPECT_TRUE(mixing.calls.isEmpty());
}

} // namespace
