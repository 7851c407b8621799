/*
 * Feeds JSON lines to a media controller through a recording reader and checks what it shows,
 * announces and sends back. Starting the controller hands its callbacks to the reader, so the
 * tests call reader.onLine and reader.onTerminate themselves and read the resulting commands from
 * reader.calls. A clock moved by hand drives the elapsed time and the wait for a seek to be
 * confirmed. The call-mode adapter is tested on the same controller, the glance text and timecodes
 * on the formatter alone.
 */
#include "FerrickMedia/CallModeMedia.h"
#include "FerrickMedia/MediaController.h"
#include "FerrickMedia/MediaGlanceFormatter.h"
#include "MediaTestDoubles.h"
#include "Platform/fake/ManualClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ferrick::media {
namespace {

using test::RecordingReader;

// Builds one reader line for a playing item of 300 s. The texts go in unescaped, so they must hold
// no quotes or backslashes.
QString line(const QString &title, double elapsed = 0, const QString &art = {}, const QString &player = {})
{
    QString text = QStringLiteral(R"({"title":"%1","playing":true,"duration":300,"elapsedTime":%2,"bundleIdentifier":"%3")")
                       .arg(title)
                       .arg(elapsed)
                       .arg(player);
    // Without art the key is left out altogether, which is the kind of line the artwork test
    // needs.
    if (!art.isEmpty())
        text += QStringLiteral(R"(,"artworkData":"%1")").arg(art);
    return text + QLatin1Char('}');
}

class MediaControllerTest : public testing::Test
{
protected:
    MediaControllerTest()
    {
        // Set before start, so that no change can go unrecorded; a change to no track is noted as
        // "nothing".
        controller.onTrackChange = [this](const std::optional<TrackInfo> &track) {
            changes.append(track ? track->title : QStringLiteral("nothing"));
        };
        controller.start();
    }

    platform::ManualClock clock{1000};
    RecordingReader reader;
    MediaController controller{reader, clock};
    QStringList changes;
};

TEST_F(MediaControllerTest, AnnouncesEachNewItemOnceAndNothingWhenItGoes)
{
    reader.onLine(line(QStringLiteral("One"), 1));
    reader.onLine(line(QStringLiteral("One"), 2));
    EXPECT_EQ(controller.current()->elapsedTime, 2);
    // The same title from another player counts as a new item, which accounts for the second "One"
    // in the changes.
    reader.onLine(line(QStringLiteral("One"), 2, {}, QStringLiteral("vlc")));
    // A line that cannot be parsed leaves the current item alone, while the empty payload below
    // clears it. That payload comes twice but is announced once.
    reader.onLine(QStringLiteral("not json at all"));
    EXPECT_TRUE(controller.current());
    reader.onLine(QStringLiteral(R"({"type":"data","payload":{}})"));
    reader.onLine(QStringLiteral(R"({"type":"data","payload":{}})"));
    EXPECT_FALSE(controller.current());
    EXPECT_EQ(changes, (QStringList{"One", "One", "nothing"}));
}

TEST_F(MediaControllerTest, ArtworkCoversExactlyOneLineWithoutIt)
{
    reader.onLine(line(QStringLiteral("One"), 0, QStringLiteral("QUFB"))); // AAA
    // The art of the line before is carried over once, to bridge a report that lacks it; the next
    // line without art drops it.
    reader.onLine(line(QStringLiteral("One"), 1));
    EXPECT_EQ(controller.current()->artworkData, QByteArray("AAA"));
    reader.onLine(line(QStringLiteral("One"), 2));
    EXPECT_FALSE(controller.current()->artworkData);
    reader.onLine(line(QStringLiteral("One"), 3, QStringLiteral("QkJC"))); // BBB
    EXPECT_EQ(controller.current()->artworkData, QByteArray("BBB"));
    // A new item without art shows the last art for its first line only.
    reader.onLine(line(QStringLiteral("Two")));
    EXPECT_EQ(controller.current()->artworkData, QByteArray("BBB"));
    reader.onLine(line(QStringLiteral("Two"), 1));
    EXPECT_FALSE(controller.current()->artworkData);
}

TEST_F(MediaControllerTest, SeekShowsAtOnceAndFallsBackWithoutAReport)
{
    controller.seek(10, clock.now());
    EXPECT_TRUE(reader.calls.filter(QStringLiteral("seek")).isEmpty()) << "nothing current, nothing sent";

    reader.onLine(line(QStringLiteral("One"), 20));
    // Targets are limited to the item's length: 500 becomes 300, and -5 becomes 0. The limited
    // value is both shown at once and sent to the reader.
    controller.seek(500, clock.now());
    EXPECT_EQ(controller.current()->elapsedTime, 300);
    controller.seek(-5, clock.now());
    EXPECT_EQ(reader.calls.filter(QStringLiteral("seek")), (QStringList{"seek 300", "seek 0"}));

    // A fresh report settles the seeks above, so the next one starts from a known 20 s.
    reader.onLine(line(QStringLiteral("One"), 20));
    controller.seek(100, clock.now());
    // At 2.9 s after the seek its target is still shown; at 3 s without a report it is given up.
    clock.advance(2.9);
    controller.checkSeekConfirmation(clock.now());
    EXPECT_EQ(controller.current()->elapsedTime, 100);
    clock.advance(0.1);
    controller.checkSeekConfirmation(clock.now());
    // Back where the item would be without the seek: 20 s plus the 3 s played.
    EXPECT_NEAR(controller.current()->currentElapsedTime(clock.now()), 23, 1e-9);
    // Neither the seeks nor the fallback count as a new item.
    EXPECT_EQ(changes, QStringList{"One"});
}

TEST_F(MediaControllerTest, AReportSettlesAPendingSeek)
{
    reader.onLine(line(QStringLiteral("One"), 20));
    controller.seek(100, clock.now());
    reader.onLine(line(QStringLiteral("One"), 101));
    clock.advance(5);
    // Well past the 3 s limit, yet the position stays at the reported 101, because the report left
    // no seek waiting to be undone.
    controller.checkSeekConfirmation(clock.now());
    EXPECT_EQ(controller.current()->elapsedTime, 101);
}

TEST_F(MediaControllerTest, TerminationClearsAndReviveStartsAgain)
{
    // Reviving depends on whether the reader still runs: a running one is only asked to refresh,
    // while after its end the same call starts it again.
    controller.reviveIfNeeded();
    EXPECT_EQ(reader.calls.last(), "refreshNow");
    reader.onLine(line(QStringLiteral("One")));
    reader.onTerminate();
    EXPECT_FALSE(controller.current());
    EXPECT_FALSE(controller.isRunning());
    EXPECT_EQ(changes, (QStringList{"One", "nothing"}));
    controller.reviveIfNeeded();
    EXPECT_EQ(reader.calls.last(), "start");
    reader.onTerminate();
    EXPECT_EQ(changes.size(), 2) << "termination with nothing current tells nobody";
}

TEST_F(MediaControllerTest, SkipIsOfferedExceptForBrowsers)
{
    // With nothing current, skipping is still offered.
    EXPECT_TRUE(controller.currentTrackSupportsSkip());
    reader.onLine(line(QStringLiteral("Clip"), 0, {}, QStringLiteral("firefox")));
    EXPECT_FALSE(controller.currentTrackSupportsSkip());
    // The player's name is compared with its case: "firefox" counts as a browser and "Firefox"
    // does not. A missing name does not either.
    reader.onLine(line(QStringLiteral("Clip"), 0, {}, QStringLiteral("Firefox")));
    EXPECT_TRUE(controller.currentTrackSupportsSkip());
    reader.onLine(line(QStringLiteral("Clip"), 0, {}, QString()));
    EXPECT_TRUE(controller.currentTrackSupportsSkip());
}

TEST(MediaGlanceFormatterTest, GlanceIsCutAtSixtyCharactersPeopleSee)
{
    const MediaGlanceFormatter format;
    TrackInfo track;
    track.title = QString(70, QLatin1Char('x'));
    const QString cut = format.glance(track);
    // The uncut text would have 72 characters, and the ellipsis counts among the 60 that remain.
    EXPECT_EQ(cut.size(), 60);
    EXPECT_TRUE(cut.endsWith(QStringLiteral("…")));
    track.title = QString(51, QLatin1Char('t'));
    track.artist = QStringLiteral("Artist"); // "♪ " + 51 + " · " + 6 = 62 → cut
    EXPECT_EQ(format.glance(track).size(), 60);
    // Two for the note and its space, 49 for the title, 3 for the separator and 6 for the artist.
    track.title = QString(49, QLatin1Char('t')); // exactly 60: not cut
    EXPECT_EQ(format.glance(track), QStringLiteral("♪ ") + track.title + QStringLiteral(" · Artist"));
    // A flag is one character people see, though four UTF-16 units.
    track.title = QString(57, QLatin1Char('t')) + QStringLiteral("🇫🇷");
    track.artist.clear();
    EXPECT_FALSE(format.glance(track).endsWith(QStringLiteral("…")));
}

TEST(MediaGlanceFormatterTest, Timecodes)
{
    EXPECT_EQ(MediaGlanceFormatter::timecode(0), "0:00");
    // Negative, NaN and infinite times have no sensible timecode and show as zero.
    EXPECT_EQ(MediaGlanceFormatter::timecode(-3), "0:00");
    EXPECT_EQ(MediaGlanceFormatter::timecode(std::nan("")), "0:00");
    EXPECT_EQ(MediaGlanceFormatter::timecode(std::numeric_limits<double>::infinity()), "0:00");
    // Fractions are dropped, not rounded, so 59.99 never shows as 60 seconds. Minutes are not
    // carried into hours: 3725 s is 62 × 60 + 5.
    EXPECT_EQ(MediaGlanceFormatter::timecode(5.9), "0:05");
    EXPECT_EQ(MediaGlanceFormatter::timecode(59.99), "0:59");
    EXPECT_EQ(MediaGlanceFormatter::timecode(3600), "60:00");
    EXPECT_EQ(MediaGlanceFormatter::timecode(3725), "62:05");
    // Far beyond any 64-bit integer, where a plain conversion from double is undefined in C++.
    // Only the presence of some text is required.
    EXPECT_FALSE(MediaGlanceFormatter::timecode(1e30).isEmpty());
}

TEST_F(MediaControllerTest, CallModeAdapterFollowsTheModuleSwitch)
{
    bool moduleOn = false;
    // The adapter gets functions instead of values and asks them again on later calls, so
    // switching the flag below takes effect on the same adapter.
    MediaControllerCallModeAdapter adapter([this] { return &controller; }, [&moduleOn] { return moduleOn; });
    reader.onLine(line(QStringLiteral("One")));
    // The track is playing, but with the switch off the adapter denies it and sends no pause.
    // Playback still counts as known, since there is a controller.
    EXPECT_FALSE(adapter.isPlaying());
    EXPECT_TRUE(adapter.playbackKnown());
    adapter.pause();
    EXPECT_TRUE(reader.calls.filter(QStringLiteral("send")).isEmpty());

    moduleOn = true;
    EXPECT_TRUE(adapter.isPlaying());
    adapter.pause();
    adapter.play();
    EXPECT_EQ(reader.calls.filter(QStringLiteral("send")), (QStringList{"send pause", "send play"}));
    // Without a controller playback is unknown even though the switch is on.
    MediaControllerCallModeAdapter without([] { return nullptr; }, [] { return true; });
    EXPECT_FALSE(without.playbackKnown());
    EXPECT_FALSE(without.isPlaying());
}

} // namespace
} // namespace ferrick::media
