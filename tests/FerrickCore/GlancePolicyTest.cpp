/*
 * Checks which single line a glance shows at a given moment, and whether it counts as ambient.
 * Persistent lines such as a recording or a meeting come before the transient layout, audio and
 * media lines. A transient line needs a set time, expires after its lifetime and is hidden while
 * the glance is expanded; if no line qualifies, the decision is to clear. State and time are both
 * passed in, so the tests need no clock.
 */
#include "FerrickCore/GlancePolicy.h"

#include <gtest/gtest.h>

using namespace ferrick::core;

namespace {

// A fixed moment; the rows place their set times relative to it, in seconds.
constexpr double now = 1'000'000;
// The 3 is the media lifetime, which lets the media row at age 2.9 show; a layout line has already
// expired at 1.5.
const GlancePolicy policy{3, 1.5, 1.5};

struct GlanceRow {
    const char *name;
    GlanceState state;
    GlanceDecision expected;
};

/// Test names and failure messages show the row's name.
void PrintTo(const GlanceRow &row, std::ostream *out) { *out << row.name; }

class GlancePolicyDecideTest : public ::testing::TestWithParam<GlanceRow> {
};

// The member pointers choose which line and time to fill, so one helper serves all the transient
// kinds. The caller must pass a line together with its own time, as the types don't tie them
// together.
GlanceState transient(std::optional<QString> GlanceState::*line, std::optional<double> GlanceState::*setAt,
                      const QString &text, std::optional<double> at)
{
    GlanceState s;
    s.*line = text;
    s.*setAt = at;
    return s;
}

// Every line is half a second old, well within its lifetime, so only priority and expansion can
// decide the result.
GlanceState transientsAll(bool expanded)
{
    GlanceState s;
    s.layoutLine = QStringLiteral("ABC");
    s.layoutSetAt = now - 0.5;
    s.audioLine = QStringLiteral("AirPods");
    s.audioSetAt = now - 0.5;
    s.mediaLine = QStringLiteral("Song");
    s.mediaSetAt = now - 0.5;
    s.isExpanded = expanded;
    return s;
}

} // namespace

TEST_P(GlancePolicyDecideTest, Decides)
{
    EXPECT_EQ(policy.decide(GetParam().state, now), GetParam().expected);
}

// Age is now minus the set time and must be below the lifetime: 1.49 is shown, 1.5 is expired. A
// time 0.1 ahead gives a negative age and is refused too, and a line without a time can't be
// shown.
INSTANTIATE_TEST_SUITE_P(
    Table, GlancePolicyDecideTest,
    ::testing::Values(
        GlanceRow{"NothingClears", {}, GlanceDecision::clear()},
        GlanceRow{"RecordingWinsWhileExpanded",
                  [] {
                      // Expansion hides only transient lines, so the recording still shows, ahead
                      // of the meeting.
                      GlanceState s = transientsAll(true);
                      s.recordingLine = QStringLiteral("Recording");
                      s.meetingLine = QStringLiteral("Meeting");
                      return s;
                  }(),
                  GlanceDecision::show(QStringLiteral("Recording"))},
        GlanceRow{"PersistentOrder",
                  [] {
                      GlanceState s;
                      s.fileTranscriptionLine = QStringLiteral("File");
                      s.meetingLine = QStringLiteral("Meeting");
                      s.pomodoroLine = QStringLiteral("Focus");
                      return s;
                  }(),
                  GlanceDecision::show(QStringLiteral("File"))},
        GlanceRow{"EmptyPersistentLineCounts",
                  [] {
                      GlanceState s = transientsAll(false);
                      // An optional holding a null string is still set. Presence decides, not
                      // content, so this blank line beats the fresh transients.
                      s.pomodoroLine = QString();
                      return s;
                  }(),
                  GlanceDecision::show(QString())},
        GlanceRow{"ExpandedHidesTransients", transientsAll(true), GlanceDecision::clear()},
        GlanceRow{"LayoutFirst", transientsAll(false), GlanceDecision::show(QStringLiteral("ABC"))},
        GlanceRow{"AudioBeforeMedia",
                  [] {
                      GlanceState s = transientsAll(false);
                      // Removing the first in line lets the next one through, which shows the
                      // order of audio and media.
                      s.layoutLine.reset();
                      return s;
                  }(),
                  GlanceDecision::show(QStringLiteral("AirPods"))},
        GlanceRow{"AgeEqualToTtlIsExpired",
                  transient(&GlanceState::layoutLine, &GlanceState::layoutSetAt, QStringLiteral("ABC"), now - 1.5),
                  GlanceDecision::clear()},
        GlanceRow{"AgeJustUnderTtlIsShown",
                  transient(&GlanceState::layoutLine, &GlanceState::layoutSetAt, QStringLiteral("ABC"), now - 1.49),
                  GlanceDecision::show(QStringLiteral("ABC"))},
        GlanceRow{"FutureSetAtIsNotShown",
                  transient(&GlanceState::audioLine, &GlanceState::audioSetAt, QStringLiteral("AirPods"), now + 0.1),
                  GlanceDecision::clear()},
        GlanceRow{"MissingSetAtIsNeverShown", transient(&GlanceState::mediaLine, &GlanceState::mediaSetAt, QStringLiteral("Song"), std::nullopt),
                  GlanceDecision::clear()},
        GlanceRow{"MediaLastsThreeSeconds",
                  transient(&GlanceState::mediaLine, &GlanceState::mediaSetAt, QStringLiteral("Song"), now - 2.9),
                  GlanceDecision::show(QStringLiteral("Song"))}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(GlancePolicyTest, AmbientExactlyWhenTheMeetingLineIsShown)
{
    GlanceState s;
    EXPECT_FALSE(policy.isAmbient(s, now));
    s.meetingLine = QStringLiteral("Standup in 2 min");
    EXPECT_TRUE(policy.isAmbient(s, now));
    s.recordingLine = QStringLiteral("Recording");
    EXPECT_FALSE(policy.isAmbient(s, now));
    // The shown text is what is compared, not its source: a recording line with the meeting's
    // words counts as ambient although the recording has priority.
    s.recordingLine = s.meetingLine;
    EXPECT_TRUE(policy.isAmbient(s, now));
}
