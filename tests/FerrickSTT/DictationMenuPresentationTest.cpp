/*
 * Checks what the dictation menu item shows for a given state, and which sounds mark the start and
 * stop of dictation. Both are driven by plain arguments, with a fake player collecting the sound
 * names in order.
 */
#include "FerrickSTT/DictationMenuPresentation.h"
#include "FerrickSTT/DictationSounds.h"

#include "Platform/fake/FakeSoundPlayer.h"

#include <gtest/gtest.h>

using namespace ferrick::stt;

TEST(DictationMenuPresentation, TitleSubtitleAndState)
{
    EXPECT_EQ(DictationMenuPresentation::make(false, true, QString(), std::nullopt),
              (DictationMenuPresentation{"Start Dictation", "No shortcut set", true}));
    EXPECT_EQ(DictationMenuPresentation::make(false, true, QStringLiteral("Alt+Space"), std::nullopt),
              (DictationMenuPresentation{"Start Dictation", "Alt+Space", true}));
    // A problem message takes the place of the shortcut in the subtitle, but the item stays
    // enabled so that dictation can be stopped.
    EXPECT_EQ(DictationMenuPresentation::make(true, true, QStringLiteral("Alt+Space"), QStringLiteral("Blocked")),
              (DictationMenuPresentation{"Stop Dictation", "Blocked", true}));
    // Unavailability outranks the rest: the running state, the shortcut and the message are
    // ignored and the item is disabled.
    EXPECT_EQ(DictationMenuPresentation::make(true, false, QStringLiteral("Alt+Space"), QStringLiteral("Blocked")),
              (DictationMenuPresentation{"Dictation Unavailable", "The speech engine did not ship with this build",
                                         false}));
}

TEST(DictationSounds, StartAndStopPlayTheirThemeSounds)
{
    ferrick::platform::FakeSoundPlayer player;
    DictationSounds::play(true, player);
    DictationSounds::play(false, player);
    EXPECT_EQ(DictationSounds::systemSoundName(true), QStringLiteral("Tink"));
    EXPECT_EQ(DictationSounds::systemSoundName(false), QStringLiteral("Pop"));
    EXPECT_EQ(player.played, (QStringList{QStringLiteral("device-added"), QStringLiteral("device-removed")}));
}
