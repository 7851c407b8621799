/*
 * Checks what the status item shows for each mix of recording state, usage limits and meeting
 * text. Each row passes the three inputs to make and compares the resulting glyph, spoken
 * description, tint and title. Recording takes precedence over the other two inputs.
 */
#include "FerrickSTT/StatusItemPresentation.h"

#include <gtest/gtest.h>

using namespace ferrick::stt;

namespace {

struct PresentationCase {
    const char *name;
    bool isRecording;
    std::optional<QString> limits;
    std::optional<QString> meeting;
    StatusItemPresentation::Glyph glyph;
    QString description;
    bool tinted;
    // Empty when there is nothing to show beside the glyph.
    std::optional<QString> title;
};

class StatusItemPresentationMake : public ::testing::TestWithParam<PresentationCase>
{
};

const StatusItemPresentation::Glyph recordSymbol = StatusItemPresentation::SystemSymbol{QStringLiteral("record.circle.fill")};
const StatusItemPresentation::Glyph seal = StatusItemPresentation::ProductSeal{};

} // namespace

TEST_P(StatusItemPresentationMake, ChoosesGlyphDescriptionAndTitle)
{
    const PresentationCase &row = GetParam();
    const StatusItemPresentation presentation = StatusItemPresentation::make(row.isRecording, row.limits, row.meeting);
    EXPECT_EQ(presentation.glyph, row.glyph);
    EXPECT_EQ(presentation.accessibilityDescription, row.description);
    EXPECT_EQ(presentation.isTinted, row.tinted);
    EXPECT_EQ(presentation.titleText(), row.title);
    // The title alone could hide leftover values, so the stored fields are checked as well:
    // recording must drop both inputs.
    if (row.isRecording) {
        EXPECT_FALSE(presentation.limitsText);
        EXPECT_FALSE(presentation.meetingDescription);
    }
}

// The title shows a dot for a meeting, then the limits: "42%" alone, the dot alone, or the dot, a
// space and "42%" for both. The meeting's own text goes only into the description, after a dash.
INSTANTIATE_TEST_SUITE_P(
    Cases, StatusItemPresentationMake,
    ::testing::Values(
        PresentationCase{"RecordingDropsLimitsAndMeeting", true, QStringLiteral("42%"), QStringLiteral("Standup"),
                         recordSymbol, QStringLiteral("Ondrel \u2014 recording"), true, std::nullopt},
        PresentationCase{"IdleWithNothing", false, std::nullopt, std::nullopt, seal, QStringLiteral("Ondrel"), false,
                         std::nullopt},
        PresentationCase{"IdleWithLimitsOnly", false, QStringLiteral("42%"), std::nullopt, seal,
                         QStringLiteral("Ondrel"), false, QStringLiteral("42%")},
        PresentationCase{"IdleWithMeetingOnly", false, std::nullopt, QStringLiteral("Standup in 5 min"), seal,
                         QStringLiteral("Ondrel \u2014 Standup in 5 min"), false, QStringLiteral("\u25CF")},
        PresentationCase{"IdleWithMeetingAndLimits", false, QStringLiteral("42%"), QStringLiteral("Standup"), seal,
                         QStringLiteral("Ondrel \u2014 Standup"), false, QStringLiteral("\u25CF 42%")}),
    [](const auto &info) { return std::string(info.param.name); });
