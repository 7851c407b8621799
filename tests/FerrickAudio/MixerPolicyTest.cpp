/*
 * Checks the mixer's pure rules on plain values, with no server or controller: volume limits, when
 * a lane is needed, how profiles are derived from one another, when the default output counts as
 * moved, and which texts are process ids.
 */
#include "FerrickAudio/MixerPolicy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace ferrick::audio;

namespace {

TEST(MixerPolicyTest, ClampsVolumesAndDecidesWhenALaneIsNeeded)
{
    // NaN compares false with everything, so a plain range check could let it through; it has to
    // come out as silence.
    EXPECT_EQ(MixerPolicy::clampedVolume(std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_EQ(MixerPolicy::clampedVolume(-0.5f), 0.0f);
    EXPECT_EQ(MixerPolicy::clampedVolume(0.3f), 0.3f);
    EXPECT_EQ(MixerPolicy::clampedVolume(7.0f), 1.0f);
    EXPECT_FALSE(MixerPolicy::requiresActiveLane(AppAudioProfile::neutral("1")));
    EXPECT_TRUE(MixerPolicy::requiresActiveLane({"1", 0.999f, false, std::nullopt, std::nullopt}));
    // Full volume and no mute, yet a second output alone is reason enough for a lane.
    EXPECT_TRUE(MixerPolicy::requiresActiveLane({"1", 1.0f, false, std::nullopt, QString("3")}));
    EXPECT_EQ(MixerPolicy::effectiveGain({"1", 0.4f, true, std::nullopt, std::nullopt}), 0.0f);
}

TEST(MixerPolicyTest, OnlyTheSecondRouteBuilderKeepsTheSecondOutput)
{
    // Each builder returns a new profile and leaves its input alone, so the same starting value
    // serves every line below.
    const AppAudioProfile withSecond{"1", 0.5f, false, QString("2"), QString("3")};
    EXPECT_FALSE(MixerPolicy::withVolume(0.2f, withSecond).secondaryRouteDeviceID);
    EXPECT_FALSE(MixerPolicy::muted(withSecond).secondaryRouteDeviceID);
    EXPECT_FALSE(MixerPolicy::toggleMute(withSecond).secondaryRouteDeviceID);
    EXPECT_FALSE(MixerPolicy::withRoute(QString("4"), withSecond).secondaryRouteDeviceID);
    EXPECT_EQ(MixerPolicy::withSecondaryRoute(QString("5"), withSecond),
              (AppAudioProfile{"1", 0.5f, false, QString("2"), QString("5")}));
    EXPECT_EQ(MixerPolicy::withVolume(3.0f, withSecond).volume, 1.0f);
}

TEST(MixerPolicyTest, DefaultOutputChange)
{
    EXPECT_FALSE(MixerPolicy::defaultOutputDidChange(std::nullopt, std::nullopt));
    EXPECT_TRUE(MixerPolicy::defaultOutputDidChange(std::nullopt, QString("73")));
    EXPECT_FALSE(MixerPolicy::defaultOutputDidChange(QString("73"), QString("73")));
    EXPECT_TRUE(MixerPolicy::defaultOutputDidChange(QString("73"), QString("74")));
    using Reading = ServerReading<QString>;
    EXPECT_FALSE(MixerPolicy::defaultOutputDidChange(QString("73"), Reading::unknown())) << "a failed read is no move";
    EXPECT_FALSE(MixerPolicy::defaultOutputDidChange(std::nullopt, Reading::unknown()));
    EXPECT_TRUE(MixerPolicy::defaultOutputDidChange(QString("73"), Reading::of(std::nullopt))) << "a read that finds none";
    EXPECT_TRUE(MixerPolicy::defaultOutputDidChange(QString("73"), Reading::of(QString("74"))));
}

TEST(MixerPolicyTest, AGainOfAQuarterIsMinusTwelveDecibelsOnTheServersScale)
{
    // The server's scale is cubic: 65536 × ∛0.25 is about 41285, and (41285 / 65536)³ is 0.25
    // again. 20 × log10(0.25) gives the -12.04 dB expected below.
    const quint32 v = MixerPolicy::scaledStreamVolume(65536, 0.25f);
    const double db = 20.0 * std::log10(std::pow(double(v) / 65536.0, 3.0));
    EXPECT_NEAR(db, -12.04, 0.005);
    EXPECT_EQ(MixerPolicy::scaledStreamVolume(32768, 1.0f), 32768u);
    EXPECT_EQ(MixerPolicy::scaledStreamVolume(65536, 0.0f), 0u);
    EXPECT_EQ(MixerPolicy::scaledStreamVolume(65536, std::numeric_limits<float>::quiet_NaN()), 0u);
}

TEST(MixerPolicyTest, ValidPidRejectsWhatIsNoSingleProcess)
{
    // 2147483648 is one above the largest 32-bit signed value. "+5" and " 5" are texts a lenient
    // number parser would accept as 5.
    for (const char *bad : {"0", "-3", "abc", "", "2147483648", "+5", " 5"})
        EXPECT_FALSE(validPid(bad)) << bad;
    EXPECT_EQ(validPid("2147483647"), 2147483647);
}

} // namespace
