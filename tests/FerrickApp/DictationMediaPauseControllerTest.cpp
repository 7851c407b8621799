/*
 * Checks which media players are paused when a recording starts and which are resumed when it
 * stops. The fake holds a playing state per player identity and lists the pause and resume calls
 * it received. The controller gets two callbacks, one for the setting and one for whether it may
 * resume, and both read fixture flags that the tests change between start and stop.
 */
#include "FerrickApp/dictation/DictationMediaPauseController.h"

#include "Platform/fake/FakeMediaPlayers.h"

#include <gtest/gtest.h>

using namespace ferrick;
using ferrick::app::DictationMediaPauseController;
using platform::MediaPlayerIdentity;

namespace {

// An identity joins the well-known bus name with the connection's unique name, so two programs
// using one name in turn are different players.
const MediaPlayerIdentity music{QStringLiteral("org.mpris.MediaPlayer2.music"), QStringLiteral(":1.10")};
const MediaPlayerIdentity video{QStringLiteral("org.mpris.MediaPlayer2.video"), QStringLiteral(":1.11")};
const MediaPlayerIdentity radio{QStringLiteral("org.mpris.MediaPlayer2.radio"), QStringLiteral(":1.12")};

class DictationMediaPauseControllerTest : public ::testing::Test
{
protected:
    platform::FakeMediaPlayers players;
    bool pausesMedia = true;
    bool inCall = false;
    int resumeAsks = 0;
    // Call mode's answer: in a call it takes the resume over.
    DictationMediaPauseController controller{players, [this] { return pausesMedia; }, [this] {
                                                  ++resumeAsks;
                                                  return !inCall;
                                              }};
};

} // namespace

TEST_F(DictationMediaPauseControllerTest, ResumesOnlyWhatThisDictationPausedAndIsStillPaused)
{
    players.playing = {{music, true}, {video, true}, {radio, false}};
    controller.recordingStarted();
    // The radio was not playing, so it is not paused and must not be resumed later.
    EXPECT_EQ(players.paused, (std::vector<MediaPlayerIdentity>{music, video}));

    players.playing[video] = true; // the person started the video again meanwhile
    controller.recordingStopped();
    EXPECT_EQ(players.resumed, std::vector<MediaPlayerIdentity>{music});
    EXPECT_EQ(controller.pausedCount(), 0u);
}

TEST_F(DictationMediaPauseControllerTest, APlayerThatWentAwayOrAReplacementUnderItsNameIsLeftAlone)
{
    players.playing = {{music, true}};
    controller.recordingStarted();
    players.playing.erase(music);
    // Same name but connection :1.99 instead of :1.10. It is not playing either, so matching by
    // name alone would wrongly resume it.
    const MediaPlayerIdentity replacement{music.busName, QStringLiteral(":1.99")};
    players.playing[replacement] = false;
    controller.recordingStopped();
    EXPECT_TRUE(players.resumed.empty());
}

TEST_F(DictationMediaPauseControllerTest, NothingWhenSwitchedOffDuringACallOrWhenStoppedBeforeThePlayersAnswered)
{
    players.playing = {{music, true}};
    pausesMedia = false;
    controller.recordingStarted();
    controller.recordingStopped();
    EXPECT_TRUE(players.paused.empty());

    pausesMedia = true;
    controller.recordingStarted();
    inCall = true;
    controller.recordingStopped();
    EXPECT_EQ(players.paused.size(), 1u);
    EXPECT_TRUE(players.resumed.empty()) << "a call keeps the playback paused";
    // The round with the setting off paused nothing and did not ask, so this is the first
    // question.
    EXPECT_EQ(resumeAsks, 1) << "call mode was asked, so it resumes after the call";

    players.playing = {{music, true}};
    // The player list is held back until after the stop. The count of one below is still the pause
    // from the call round.
    players.holdsListing = true;
    controller.recordingStarted();
    controller.recordingStopped();
    players.releaseListings();
    EXPECT_EQ(players.paused.size(), 1u) << "a late answer pauses nothing";
}
