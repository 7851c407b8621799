/*
 * Follows the helper's output from raw bytes to a position on screen: cutting chunks into lines,
 * decoding a line into a track, and working out where that track stands at a given time. The
 * current time is passed in as an argument throughout, which keeps the results fixed, and it
 * serves as the capture time when a line carries no usable one. A line without a proper title
 * gives no track, while damaged artwork or a bad timestamp costs just that part.
 */
#include "FerrickMedia/MediaLineBuffer.h"
#include "FerrickMedia/NowPlayingDecoder.h"

#include <gtest/gtest.h>

namespace ferrick::media {
namespace {

// Unix seconds for 2027-01-15 08:00 UTC, the moment that the timestamp rows spell out as text.
constexpr double now = 1'800'000'000;

struct DecodeRow {
    const char *name;
    const char *line;
    bool decodes;
    // Optional, and run only when the line gave a track.
    std::function<void(const TrackInfo &)> check = {};
};

class DecodeTable : public testing::TestWithParam<DecodeRow>
{
};

TEST_P(DecodeTable, ReadsOrRefusesTheLine)
{
    const DecodeRow &row = GetParam();
    const std::optional<TrackInfo> track = NowPlayingDecoder::decode(QString::fromUtf8(row.line), now);
    ASSERT_EQ(track.has_value(), row.decodes);
    if (track && row.check)
        row.check(*track);
}

// An object under payload replaces the top level completely, even without a title, while a null or
// non-object payload is passed over. A duration of the wrong type refuses the whole line, but null
// counts as absent. A title of blanks is kept, since just the empty one is refused. In
// TimestampWithOffset, 10:00 at +02:00 is 08:00 UTC, which is 1800000000.
INSTANTIATE_TEST_SUITE_P(
    Lines, DecodeTable,
    testing::Values(
        DecodeRow{"EmptyObject", "{}", false},
        DecodeRow{"EnvelopeWithEmptyPayload", R"({"type":"data","diff":true,"payload":{}})", false},
        DecodeRow{"TitleAndPlayingOnly", R"({"title":"Song","playing":true})", true,
                  [](const TrackInfo &t) {
                      // A playing track without a rate gets 1. A rate of 0 that was given is kept,
                      // so that track's position stays put, as the next row shows.
                      EXPECT_EQ(t.playbackRate, 1);
                      EXPECT_TRUE(t.isPlaying);
                      EXPECT_TRUE(t.artist.isEmpty() && t.album.isEmpty() && t.bundleIdentifier.isEmpty());
                      EXPECT_EQ(t.duration, 0);
                      EXPECT_EQ(t.capturedAt, now);
                      EXPECT_FALSE(t.artworkData);
                  }},
        DecodeRow{"PlayingAtRateZeroKeepsZero", R"({"title":"S","playing":true,"playbackRate":0})", true,
                  [](const TrackInfo &t) { EXPECT_EQ(t.currentElapsedTime(now + 10), 0); }},
        DecodeRow{"EmptyTitle", R"({"title":""})", false},
        DecodeRow{"BlankTitleKept", R"({"title":"  "})", true, [](const TrackInfo &t) { EXPECT_EQ(t.title, "  "); }},
        DecodeRow{"DurationAsString", R"({"title":"S","duration":"12"})", false},
        DecodeRow{"NullCountsAsAbsent", R"({"title":"S","duration":null})", true,
                  [](const TrackInfo &t) { EXPECT_EQ(t.duration, 0); }},
        DecodeRow{"NullPayloadReadsTheTop", R"({"payload":null,"title":"Top"})", true,
                  [](const TrackInfo &t) { EXPECT_EQ(t.title, "Top"); }},
        DecodeRow{"PayloadNotAnObjectReadsTheTop", R"({"payload":3,"title":"Top"})", true},
        DecodeRow{"PayloadWithoutTitleIgnoresTheTop", R"({"payload":{"artist":"A"},"title":"Top"})", false},
        DecodeRow{"BadBase64GivesNoArt", R"({"title":"S","artworkData":"@@@"})", true,
                  [](const TrackInfo &t) { EXPECT_FALSE(t.artworkData); }},
        DecodeRow{"EmptyBase64GivesNoArt", R"({"title":"S","artworkData":""})", true,
                  [](const TrackInfo &t) { EXPECT_FALSE(t.artworkData); }},
        DecodeRow{"Base64Art", R"({"title":"S","artworkData":"UE5H"})", true,
                  [](const TrackInfo &t) { EXPECT_EQ(t.artworkData, QByteArray("PNG")); }},
        DecodeRow{"TimestampNotADate", R"({"title":"S","timestamp":"yesterday"})", true,
                  [](const TrackInfo &t) { EXPECT_EQ(t.capturedAt, now); }},
        DecodeRow{"TimestampWithFraction", R"({"title":"S","timestamp":"2027-01-15T08:00:00.250Z"})", true,
                  [](const TrackInfo &t) { EXPECT_DOUBLE_EQ(t.capturedAt, 1800000000.25); }},
        DecodeRow{"TimestampWithOffset", R"({"title":"S","timestamp":"2027-01-15T10:00:00+02:00"})", true,
                  [](const TrackInfo &t) { EXPECT_DOUBLE_EQ(t.capturedAt, 1800000000); }},
        DecodeRow{"SpacesAndCarriageReturn", "  {\"title\":\"S\"}\r", true},
        DecodeRow{"Array", R"([{"title":"S"}])", false},
        DecodeRow{"Words", "hello there", false}),
    [](const testing::TestParamInfo<DecodeRow> &info) { return info.param.name; });

TEST(TrackInfoTest, PositionAdvancesByRateAndStopsAtTheDuration)
{
    // Captured 10 seconds ago at position 30 with rate 2, so it now stands at 30 + 10 × 2 = 50.
    TrackInfo track{QStringLiteral("S"), {}, {}, true, 100, 30, now - 10, 2, {}, {}};
    EXPECT_EQ(track.currentElapsedTime(now), 50);
    // A duration of 0 means that the length is unknown, so it must not act as a limit.
    track.duration = 0;
    EXPECT_EQ(track.currentElapsedTime(now), 50);
    // The 50 is now held at 40. Asked for 100 seconds before now, which is 90 before the capture,
    // the sum is 30 − 90 × 2 = −150, raised to 0.
    track.duration = 40;
    EXPECT_EQ(track.currentElapsedTime(now), 40);
    // Before the capture it goes back, never below 0.
    EXPECT_EQ(track.currentElapsedTime(now - 100), 0);

    // The position of 130 lies past the duration of 100, and the fraction is held at 1.
    TrackInfo paused{QStringLiteral("S"), {}, {}, false, 100, 130, now, 0, {}, {}};
    EXPECT_EQ(paused.progressFraction(now), 1);
    // Dividing by a zero duration would give no usable fraction, so the answer is 0.
    paused.duration = 0;
    EXPECT_EQ(paused.progressFraction(now), 0);
}

TEST(TrackInfoTest, SameTrackIgnoresTimingButNotThePlayer)
{
    const TrackInfo a{QStringLiteral("S"), QStringLiteral("A"), {}, true, 100, 1, now, 1, QStringLiteral("vlc"), {}};
    TrackInfo b = a;
    b.elapsedTime = 5;
    // Equality includes the position, so two readings of one song differ; isSameTrack is the test
    // for whether the song changed.
    EXPECT_NE(a, b);
    EXPECT_TRUE(a.isSameTrack(b));
    // The same title and artist in another player count as another track.
    b.bundleIdentifier = QStringLiteral("firefox");
    EXPECT_FALSE(a.isSameTrack(b));
}

TEST(MediaLineBufferTest, CutsLinesAcrossChunksAndKeepsTheRest)
{
    MediaLineBuffer buffer(1024);
    EXPECT_TRUE(buffer.append("a").isEmpty());
    EXPECT_EQ(buffer.append("b\nc"), QStringList{QStringLiteral("ab")});
    // The first newline ends the waiting c and the second ends an empty line, which is delivered
    // as an empty string and not skipped.
    EXPECT_EQ(buffer.append("\n\n"), (QStringList{QStringLiteral("c"), QString()}));
    // A line that is not UTF-8 is dropped; the next one still comes.
    EXPECT_EQ(buffer.append("\xff\xfe\nok\n"), QStringList{QStringLiteral("ok")});
}

TEST(MediaLineBufferTest, DropsAnUnfinishedRestBeyondTheCap)
{
    MediaLineBuffer buffer(4);
    // Six bytes without a newline exceed the cap of 4, so the whole rest is dropped, not cut down
    // to four.
    EXPECT_TRUE(buffer.append("abcdef").isEmpty());
    EXPECT_TRUE(buffer.pending().isEmpty());
    // The buffer starts afresh after the drop, so what follows up to the newline comes out as a
    // line of its own.
    EXPECT_EQ(buffer.append("gh\n"), QStringList{QStringLiteral("gh")});
    // Complete lines are never cut, however long.
    EXPECT_EQ(buffer.append("0123456789\n").value(0).size(), 10);
}

} // namespace
} // namespace ferrick::media
