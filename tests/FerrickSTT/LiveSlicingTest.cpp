/*
 * Checks where live audio is cut into pieces, using generated tone and silence of known lengths.
 * The tests first cover the window levels, then cuts forced by the maximum length, cuts at a pause
 * once a minimum is reached, and inputs for which no cut may be made. Expected positions are frame
 * indexes from the start of the audio, mostly given as ranges because the exact window depends on
 * the levels.
 */
#include "FerrickSTT/LiveSlicing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace ferrick::stt;

namespace {

constexpr int rate = 16000;

// Generated audio: speech-like tone (a 220 Hz sine with a slow swell) and
// silence, appended in the given order.
class Audio
{
public:
    // Time continues from the frames already there, so the tone keeps its phase across appended
    // parts. The swell moves between 0.2 and 1.0, so the peaks range from 0.06 to 0.3 at the
    // default loudness and never fade to silence.
    Audio &speech(double seconds, float amplitude = 0.3f)
    {
        const auto n = std::size_t(seconds * rate);
        for (std::size_t i = 0; i < n; ++i) {
            const double t = double(frames.size()) / rate;
            const double swell = 0.6 + 0.4 * std::sin(2 * M_PI * 3 * t);
            frames.push_back(float(amplitude * swell * std::sin(2 * M_PI * 220 * t)));
        }
        return *this;
    }
    Audio &silence(double seconds)
    {
        frames.insert(frames.end(), std::size_t(seconds * rate), 0.0f);
        return *this;
    }
    std::vector<float> frames;
};

// With a minimum of 5 s a pause can cause a cut long before the maximum length forces one.
LiveSlicing::Parameters shortMinimum()
{
    LiveSlicing::Parameters p;
    p.minimumSliceSeconds = 5;
    return p;
}

} // namespace

TEST(LiveSlicing, WindowLevelsAreRmsOfWholeWindows)
{
    std::vector<float> frames(10, 0.5f);
    frames[8] = frames[9] = 2.0f; // the incomplete last window is ignored
    EXPECT_EQ(LiveSlicing::windowLevels(frames, 0, 4), (std::vector<float> {0.5f, 0.5f}));
    // From frame 2 there are 8 frames left, which make two whole windows. Only the count is
    // checked, since the second one includes the loud frames.
    EXPECT_EQ(LiveSlicing::windowLevels(frames, 2, 4).size(), 2u);
}

TEST(LiveSlicing, NothingToCutBeforeOneWholeWindowOrPastTheEnd)
{
    const auto frames = Audio().speech(0.02).frames; // 320 frames, less than one 480-frame window
    EXPECT_EQ(LiveSlicing::cut(frames, 0, {}), std::nullopt);
    EXPECT_EQ(LiveSlicing::cut(frames, std::int64_t(frames.size()), {}), std::nullopt);
    EXPECT_EQ(LiveSlicing::cut(frames, -1, {}), std::nullopt);
}

TEST(LiveSlicing, ReaderParametersCutOnlyAtTheMaximumMovedBackIntoAPause)
{
    const LiveSlicing::Parameters reader = LiveSlicing::Parameters::reader();
    // Speech with a pause between 12.0 s and 12.6 s: under 15 s nothing cuts
    // whatever the audio holds.
    auto audio = Audio().speech(12).silence(0.6).speech(2.38);
    // 12 + 0.6 + 2.38 is 14.98 s, just under the maximum. The 2 s added next pass it, and the cut
    // due at 15 s moves back into the pause.
    EXPECT_EQ(LiveSlicing::cut(audio.frames, 0, reader), std::nullopt);
    audio.speech(2);
    const auto at = LiveSlicing::cut(audio.frames, 0, reader);
    ASSERT_TRUE(at);
    EXPECT_GE(*at, 12 * rate);
    EXPECT_LE(*at, std::int64_t(12.6 * rate)) << "the cut lies in the pause";

    // From a later open piece the index is absolute.
    const auto later = LiveSlicing::cut(Audio().speech(3).speech(16).frames, 3 * rate, reader);
    ASSERT_TRUE(later);
    // The open piece starts at 3 s, so a cut 11 to 15 s into it lies between 14 s and 18 s of the
    // whole audio.
    EXPECT_GE(*later, 3 * rate + 11 * rate);
    EXPECT_LE(*later, 3 * rate + 15 * rate);

    EXPECT_TRUE(LiveSlicing::cut(Audio().silence(15).frames, 0, reader)) << "15 s of silence is still cut";
}

TEST(LiveSlicing, PauseCutsWithAShorterMinimum)
{
    const auto p = shortMinimum();
    // Speech, a 0.6 s pause, speech again starting after 5 s: cut at the
    // window where the second speech starts.
    const auto frames = Audio().speech(5.1).silence(0.6).speech(1).frames;
    const auto at = LiveSlicing::cut(frames, 0, p);
    ASSERT_TRUE(at);
    const std::int64_t window = 480;
    EXPECT_EQ(*at % window, 0);
    // The second speech starts at 5.7 s, frame 91200, which is exactly 190 windows; one window of
    // tolerance is allowed on either side.
    EXPECT_GE(*at, std::int64_t(5.7 * rate) - window);
    EXPECT_LE(*at, std::int64_t(5.7 * rate) + window);

    EXPECT_EQ(LiveSlicing::cut(Audio().speech(2).silence(0.6).speech(1).frames, 0, p), std::nullopt)
        << "the pause ends before the minimum";
    EXPECT_EQ(LiveSlicing::cut(Audio().silence(3).speech(4).frames, 0, p), std::nullopt)
        << "leading silence is not a pause";
    // 5.6 s are 89600 frames, not a whole number of windows, so a cut at the very end also takes
    // the incomplete last window.
    const auto trailing = Audio().speech(5).silence(0.6).frames;
    EXPECT_EQ(LiveSlicing::cut(trailing, 0, p), std::int64_t(trailing.size())) << "a trailing pause takes it all";
    EXPECT_EQ(LiveSlicing::cut(Audio().speech(5).silence(0.3).frames, 0, p), std::nullopt) << "pause too short";
    EXPECT_EQ(LiveSlicing::cut(Audio().speech(6, 0.001f).frames, 0, p), std::nullopt) << "nothing loud heard";
}

TEST(LiveSlicing, ParametersThatDoNotFitAFrameCountNeverCut)
{
    auto p = LiveSlicing::Parameters::reader();
    // 20 s would be cut with the usual maximum. Infinity and NaN have no integer value, and
    // converting them to a frame count would be undefined behaviour, so they must be caught first.
    p.maximumSliceSeconds = std::numeric_limits<double>::infinity();
    EXPECT_EQ(LiveSlicing::cut(Audio().speech(20).frames, 0, p), std::nullopt);
    p.maximumSliceSeconds = std::nan("");
    EXPECT_EQ(LiveSlicing::cut(Audio().speech(20).frames, 0, p), std::nullopt);
}
