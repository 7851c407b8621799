#include "ChassisRecordings.h"

#include "FerrickChassisTap/ChassisGravityFilter.h"
#include "FerrickChassisTap/ChassisTapDetector.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace ferrick::chassistap {

void PrintTo(const ChassisTapEvent &event, std::ostream *os)
{
    *os << (event.side == ChassisTapSide::Left ? "left" : "right") << " x" << event.tapCount << " at " << event.t;
}

namespace {

using testsupport::ChassisRecording;
constexpr auto L = ChassisTapSide::Left;
constexpr auto R = ChassisTapSide::Right;

std::vector<ChassisTapEvent> detect(const ChassisRecording &recording,
                                    ChassisTapDetector::Config config = ChassisTapDetector::Config::standard())
{
    ChassisGravityFilter filter;
    ChassisTapDetector detector(config);
    std::vector<ChassisTapEvent> events;
    for (const ChassisAccelSample &raw : recording.samples()) {
        const auto motion = filter.update(raw.x, raw.y, raw.z);
        for (const ChassisTapEvent &event :
             detector.ingest({motion.x, motion.y, motion.z, motion.magnitude, motion.rawMagnitude, raw.t}))
            events.push_back(event);
    }
    return events;
}

struct StreamRow {
    const char *name;
    std::function<ChassisRecording()> record;
    /// Side and count of each event, and about when (seconds after the recording's start).
    std::vector<ChassisTapEvent> expected;
};
void PrintTo(const StreamRow &row, std::ostream *os)
{
    *os << row.name;
}

class ChassisTapDetectorStreams : public testing::TestWithParam<StreamRow>
{
};

// A knock's pulse is captured for about 35 ms; a group of one or two closes 0.32 s after its last knock.
TEST_P(ChassisTapDetectorStreams, DecideTheGroupsAPersonKnocked)
{
    const ChassisRecording recording = GetParam().record();
    const std::vector<ChassisTapEvent> events = detect(recording);
    ASSERT_EQ(events.size(), GetParam().expected.size()) << testing::PrintToString(events);
    for (std::size_t i = 0; i < events.size(); ++i) {
        const ChassisTapEvent &expected = GetParam().expected[i];
        EXPECT_EQ(events[i].side, expected.side) << i;
        EXPECT_EQ(events[i].tapCount, expected.tapCount) << i;
        EXPECT_NEAR(events[i].t - recording.start(), expected.t, 0.03) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Recordings, ChassisTapDetectorStreams,
    testing::Values(
        StreamRow{"Still", [] { return ChassisRecording(3); }, {}},
        StreamRow{"SingleRight", [] { return ChassisRecording(3).knock(1.0, 0.15); }, {{R, 1, 1.0 + 0.035 + 0.32}}},
        StreamRow{"SingleLeft", [] { return ChassisRecording(3).knock(1.0, -0.15); }, {{L, 1, 1.0 + 0.035 + 0.32}}},
        StreamRow{"DoubleRight",
                  [] { return ChassisRecording(3).knock(1.0, 0.15).knock(1.2, 0.12); },
                  {{R, 2, 1.2 + 0.035 + 0.32}}},
        StreamRow{"DoubleLeft",
                  [] { return ChassisRecording(3).knock(1.0, -0.18).knock(1.25, -0.15); },
                  {{L, 2, 1.25 + 0.035 + 0.32}}},
        StreamRow{"TripleLeftClosesAtTheThirdKnock",
                  [] { return ChassisRecording(3).knock(1.0, -0.15).knock(1.2, -0.15).knock(1.4, -0.15); },
                  {{L, 3, 1.4 + 0.035}}},
        StreamRow{"TwoDoublesApart",
                  [] { return ChassisRecording(4).knock(0.5, 0.15).knock(0.7, 0.15).knock(2.0, -0.15).knock(2.2, -0.15); },
                  {{R, 2, 0.7 + 0.035 + 0.32}, {L, 2, 2.2 + 0.035 + 0.32}}},
        StreamRow{"AStrongKnockOnTheOtherSideClosesTheGroup",
                  [] { return ChassisRecording(3).knock(1.0, 0.15).knock(1.2, -0.15); },
                  {{R, 1, 1.2 + 0.035}, {L, 1, 1.2 + 0.035 + 0.32}}},
        StreamRow{"KnocksTooFarApartAreTwoSingles",
                  [] { return ChassisRecording(3).knock(0.5, 0.15).knock(1.5, 0.15); },
                  {{R, 1, 0.5 + 0.035 + 0.32}, {R, 1, 1.5 + 0.035 + 0.32}}},
        StreamRow{"TypingIsVerticalAndIgnored",
                  [] {
                      ChassisRecording recording(3);
                      for (double at = 0.5; at < 2.5; at += 0.13)
                          recording.keystroke(at);
                      return recording;
                  },
                  {}},
        // The first three make a triple; from the fourth on, bursts keep taps locked out.
        StreamRow{"ABurstOfSideKnocksLocksOut",
                  [] {
                      ChassisRecording recording(3);
                      for (double at = 0.5; at < 2.0; at += 0.12)
                          recording.knock(at, 0.15);
                      return recording;
                  },
                  {{R, 3, 0.74 + 0.035}}},
        StreamRow{"ABumpTooWeakToCount", [] { return ChassisRecording(3).knock(1.0, 0.015); }, {}}),
    [](const testing::TestParamInfo<StreamRow> &info) { return std::string(info.param.name); });

TEST(ChassisTapDetectorTest, ASlamRingingOnIsNeverADoubleKnock)
{
    const std::vector<ChassisTapEvent> events = detect(ChassisRecording(3).slam(1.0));
    EXPECT_FALSE(events.empty()) << "the slam went unnoticed, so this shows nothing";
    for (const ChassisTapEvent &event : events)
        EXPECT_NE(event.tapCount, 2) << testing::PrintToString(event);
}

TEST(ChassisGravityFilterTest, TheFirstReadingSeedsGravityAndLaterOnesShowMotion)
{
    ChassisGravityFilter filter;
    const auto first = filter.update(0.1, -0.2, 0.97);
    EXPECT_EQ(first.magnitude, 0);
    EXPECT_NEAR(first.rawMagnitude, std::sqrt(0.01 + 0.04 + 0.97 * 0.97), 1e-12);
    const auto second = filter.update(0.2, -0.2, 0.97);
    EXPECT_NEAR(second.x, 0.1 * (1 - ChassisGravityFilter::alpha), 1e-12);
    EXPECT_EQ(second.y, 0);
}

TEST(ChassisTapDetectorTest, AStillComputerSettlesTheNoiseAtItsFloor)
{
    ChassisTapDetector detector;
    for (int i = 0; i < 2000; ++i)
        EXPECT_TRUE(detector.ingest({0, 0, 0, 0.0005, 1.0, i / 800.0}).empty());
    EXPECT_EQ(detector.adaptiveNoise(), 0.0035);
}

TEST(ChassisTapDetectorTest, InvertedSidesSwapLeftAndRight)
{
    ChassisTapDetector::Config inverted;
    inverted.invertSides = true;
    const std::vector<ChassisTapEvent> events = detect(ChassisRecording(3).knock(1.0, 0.15), inverted);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].side, L);
}

} // namespace

} // namespace ferrick::chassistap
