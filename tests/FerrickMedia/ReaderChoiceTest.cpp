/*
 * Covers the choice between two ways of reading media state, a one-shot reader and a stream: the
 * stored setting, the adaptive reader that starts one of the two, and the assembly that restarts a
 * controller when the setting changes. Both readers are recording fakes, so the tests compare
 * their call lists and speak for them through onLine and onTerminate. A one-shot reader that gives
 * up leaves its reason in the settings and hands over to the stream without a word to the
 * controller, whereas the end of the stream is passed on.
 */
#include "FerrickMedia/AdaptiveMediaReader.h"
#include "FerrickMedia/MediaController.h"
#include "FerrickMedia/MediaReaderAssembly.h"
#include "FerrickMedia/MediaReaderSettings.h"
#include "MediaTestDoubles.h"
#include "Platform/fake/ManualClock.h"
#include "Platform/fake/MemoryDefaultsStore.h"

#include <gtest/gtest.h>

namespace ferrick::media {
namespace {

using test::RecordingReader;

TEST(MediaReaderSettingsTest, OnlyAStoredBooleanTurnsTheChoiceOn)
{
    const QString key = MediaReaderSettings::key();
    // The temporary store lives until the end of the full expression, which is long enough for the
    // call to isEnabled.
    EXPECT_FALSE(MediaReaderSettings(*std::make_unique<platform::MemoryDefaultsStore>()).isEnabled());
    platform::MemoryDefaultsStore withTrue(QVariantMap{{key, true}});
    EXPECT_TRUE(MediaReaderSettings(withTrue).isEnabled());
    // QVariant would convert both this 1 and the text below to true, so the stored type has to be
    // checked, not just the converted value.
    platform::MemoryDefaultsStore withOne(QVariantMap{{key, qint64(1)}});
    EXPECT_FALSE(MediaReaderSettings(withOne).isEnabled());
    platform::MemoryDefaultsStore withText(QVariantMap{{key, QStringLiteral("true")}});
    EXPECT_FALSE(MediaReaderSettings(withText).isEnabled());
}

TEST(MediaReaderSettingsTest, SetEnabledStoresCallsBackAndTurningOffDropsTheRefusal)
{
    platform::MemoryDefaultsStore defaults;
    MediaReaderSettings settings(defaults);
    int changes = 0;
    settings.onChanged = [&] { ++changes; };
    settings.setEnabled(true);
    // Setting the same value again still calls back, hence two changes.
    settings.setEnabled(true);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(defaults.boolValue(MediaReaderSettings::key()), true);
    settings.noteRefusal(MediaReaderRefusal::TimedOut);
    // The refusal explains why the choice did not work, so it goes when the choice is turned off.
    settings.setEnabled(false);
    EXPECT_FALSE(settings.refusal());
    EXPECT_EQ(defaults.boolValue(MediaReaderSettings::key()), false);
    EXPECT_TRUE(message(MediaReaderRefusal::TimedOut).startsWith(QStringLiteral("The system took too long")));
}

class AdaptiveMediaReaderTest : public testing::Test
{
protected:
    void start()
    {
        adaptive.start([this](const QString &line) { lines.append(line); }, [this] { ++terminations; });
    }

    platform::MemoryDefaultsStore defaults;
    MediaReaderSettings settings{defaults};
    RecordingReader oneShot;
    RecordingReader stream;
    AdaptiveMediaReader adaptive{oneShot, stream, settings};
    QStringList lines;
    int terminations = 0;
};

TEST_F(AdaptiveMediaReaderTest, OffStartsOnlyTheStreamAndClearsARefusal)
{
    settings.noteRefusal(MediaReaderRefusal::TimedOut);
    start();
    EXPECT_FALSE(oneShot.calls.contains("start"));
    EXPECT_TRUE(stream.calls.contains("start"));
    EXPECT_FALSE(settings.refusal());
    // There is nothing to fall back to after the stream, so its end does reach the controller.
    stream.onTerminate();
    EXPECT_EQ(terminations, 1);
    adaptive.refreshNow();
    EXPECT_FALSE(stream.calls.contains("refreshNow")) << "none active";
}

TEST_F(AdaptiveMediaReaderTest, AGiveUpFallsBackToTheStreamWithoutTellingTheController)
{
    settings.isEnabled.set(true);
    // No reader is active yet, so the state has to be remembered and handed to the one that start
    // picks.
    adaptive.setPanelOpen(true);
    start();
    // Cut from the last panel call onwards, so that earlier calls do not matter and just the order
    // of the two is compared.
    EXPECT_EQ(oneShot.calls.mid(oneShot.calls.lastIndexOf("panel open")), (QStringList{"panel open", "start"}))
        << "the panel state is passed on before it starts";
    oneShot.onLine(QStringLiteral("from one-shot"));
    // Set before the end is reported, because the adaptive reader takes the reason over at that
    // moment.
    oneShot.refusal = MediaReaderRefusal::TimedOut;
    oneShot.onTerminate();
    EXPECT_EQ(settings.refusal(), MediaReaderRefusal::TimedOut);
    EXPECT_EQ(adaptive.active(), AdaptiveMediaReader::Active::Stream);
    stream.onLine(QStringLiteral("from stream"));
    // Both readers feed the same callback, so the controller sees one unbroken run of lines.
    EXPECT_EQ(lines, (QStringList{"from one-shot", "from stream"}));
    EXPECT_EQ(terminations, 0);
    // A late line of the reader that gave up goes nowhere.
    oneShot.onLine(QStringLiteral("late"));
    EXPECT_EQ(lines.size(), 2);
}

TEST_F(AdaptiveMediaReaderTest, AGiveUpWithoutAReasonCountsAsCouldNotRunAndALateOneDoesNothing)
{
    settings.isEnabled.set(true);
    start();
    // Kept as a copy so that the old handler can be called again after the stop.
    auto staleTerminate = oneShot.onTerminate;
    oneShot.onTerminate();
    EXPECT_EQ(settings.refusal(), MediaReaderRefusal::CouldNotRun);
    adaptive.stop();
    // Cleared first, so that a refusal found afterwards could only have been written by the stale
    // call.
    settings.clearRefusal();
    staleTerminate();
    EXPECT_FALSE(settings.refusal());
}

TEST_F(AdaptiveMediaReaderTest, CommandsAlwaysGoThroughTheStreamReader)
{
    settings.isEnabled.set(true);
    start();
    adaptive.send(MediaCommand::Play);
    EXPECT_EQ(stream.calls.filter("send"), QStringList{"send play"});
    // The one-shot reader does not carry out the command but is asked to read again soon, so that
    // the effect shows.
    EXPECT_TRUE(oneShot.calls.contains("refreshSoon"));
    EXPECT_FALSE(oneShot.calls.contains("send play"));
}

TEST(MediaReaderAssemblyTest, AChangeOfChoiceRestartsOnlyTheLastController)
{
    platform::ManualClock clock;
    platform::MemoryDefaultsStore defaults;
    auto settings = std::make_shared<MediaReaderSettings>(defaults);
    RecordingReader oneShot, stream;
    // Both assemblies share one settings object, and a change of it acts on the controller that
    // was made last.
    auto first = MediaReaderAssembly::make(settings, oneShot, stream, clock);
    auto second = MediaReaderAssembly::make(settings, oneShot, stream, clock);
    EXPECT_TRUE(stream.calls.isEmpty()) << "the assembly starts nothing";
    second->controller().start();
    settings->setEnabled(true);
    // This start dates from before the change, when the choice was off; the change itself starts
    // the one-shot reader and leaves this count at 1.
    EXPECT_EQ(stream.calls.count("start"), 1);
    EXPECT_EQ(oneShot.calls.count("start"), 1) << "started again on the new choice";
    EXPECT_FALSE(first->controller().isRunning());
    // The settings are held by a shared pointer and outlive the assembly, so a later change must
    // not reach into the destroyed controller.
    second.reset();
    settings->setEnabled(false); // the controller is gone: nothing happens
    // A restart on the stream would have made this 2.
    EXPECT_EQ(stream.calls.count("start"), 1);
}

TEST(MediaReaderAssemblyTest, AChangeOfChoiceLeavesAStoppedControllerStopped)
{
    platform::ManualClock clock;
    platform::MemoryDefaultsStore defaults;
    auto settings = std::make_shared<MediaReaderSettings>(defaults);
    RecordingReader oneShot, stream;
    auto readers = MediaReaderAssembly::make(settings, oneShot, stream, clock);
    readers->controller().start();
    readers->controller().stop(); // as when the Media module is switched off
    // A change restarts a controller that is running; it must not bring back one that was stopped
    // on purpose.
    settings->setEnabled(true);
    EXPECT_FALSE(readers->controller().isRunning());
    EXPECT_EQ(oneShot.calls.count("start"), 0);
    EXPECT_EQ(stream.calls.count("start"), 1) << "only the first start";
}

} // namespace
} // namespace ferrick::media
