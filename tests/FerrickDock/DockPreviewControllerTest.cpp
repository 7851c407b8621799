/*
 * Runs a preview controller against a fake observer, a capturer that is answered by hand and a
 * queue on a manual clock, so a listing, a capture or a delay ends exactly when a test says so. A
 * reported hover waits out the delay and then asks for a listing. The answer is filtered and
 * sorted, and its thumbnails are captured one after another. Calling rehover skips both the
 * observer and the delay. The tests check what each step leaves behind, and that answers arriving
 * after a newer hover or a dismissal change nothing.
 */
#include "FerrickDock/DockPreviewController.h"

#include "DockFakes.h"
#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"
#include "Platform/fake/MemoryDefaultsStore.h"

#include <gtest/gtest.h>

namespace ferrick::dock {
namespace {

using testsupport::FakeHoverObserver;
using testsupport::ManualCapturer;
using testsupport::window;

const DockItemHover itemA{QStringLiteral("org.example.App"), QStringLiteral("App"), QRectF(10, 700, 48, 48)};
const DockItemHover itemB{QStringLiteral("org.example.Other"), QStringLiteral("Other"), QRectF(60, 700, 48, 48)};

/// A controller over a fake observer and a capturer answered by hand, with
/// both schedulers on one manual main queue.
class DockPreviewControllerTest : public ::testing::Test
{
protected:
    // Passing nullopt for enabled leaves the choice to the stored preference, while true or false
    // sets it outright. The controller works on the fixture's own fakes, so it has to be destroyed
    // before them; a local in the test body is.
    std::unique_ptr<DockPreviewController> make(std::optional<bool> enabled = true, bool screenRecording = true)
    {
        // Windows under 40 × 40 are dropped, 320 is the pixel limit passed to each capture, and
        // 2.0 is the capture deadline in seconds.
        auto controller = std::make_unique<DockPreviewController>(DockPreviewController::Collaborators{
            observer, capturer, DockPreviewPolicy{QSizeF(40, 40), true}, 320, defaults, delay, deadlines, 2.0, false,
            screenRecording, enabled});
        controller->onHoverChanged = [this] { ++changes; };
        return controller;
    }

    // Declaration order matters: the queue is built on the clock and both schedulers on the queue,
    // and members are initialised from top to bottom.
    platform::ManualClock clock;
    platform::ManualMainQueue queue{clock};
    MainQueueHoverDelayScheduling delay{queue};
    MainQueueHoverDelayScheduling deadlines{queue};
    platform::MemoryDefaultsStore defaults;
    FakeHoverObserver observer;
    ManualCapturer capturer;
    int changes = 0;
};

TEST_F(DockPreviewControllerTest, ObserverRunsWhileEnabledAndTrustedOnly)
{
    auto controller = make();
    EXPECT_EQ(observer.starts, 0);
    // The second, identical call must not start the observer again, hence one start below.
    controller->setGrants(true, false);
    controller->setGrants(true, false);
    EXPECT_EQ(observer.starts, 1);
    EXPECT_TRUE(observer.onHoverChange);

    controller->rehover(itemA);
    // The rehover above has already notified, so the count is reset to isolate what switching off
    // reports.
    changes = 0;
    controller->setEnabled(false);
    EXPECT_EQ(observer.stops, 1);
    EXPECT_FALSE(observer.onHoverChange);
    EXPECT_FALSE(controller->hovered());
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(defaults.boolValue(DockPreviewController::enabledKey), false);

    controller->setEnabled(true);
    // Only the first grant counts for the observer. Switching on made the second start, and losing
    // that grant makes the second stop although the other grant is now given.
    controller->setGrants(false, true);
    EXPECT_EQ(observer.starts, 2);
    EXPECT_EQ(observer.stops, 2);
}

TEST_F(DockPreviewControllerTest, ModuleOffStopsClearsAndTurnsTheSwitchOffWhichStaysOffWhenItIsBackOn)
{
    // With nullopt the switch begins from the preference store, which is still empty here, so it
    // has to be turned on by hand.
    auto controller = make(std::nullopt);
    controller->setEnabled(true);
    controller->setGrants(true, true);
    controller->rehover(itemA);
    controller->setModuleAllowed(false);
    EXPECT_EQ(observer.stops, 1);
    EXPECT_FALSE(controller->hovered());
    EXPECT_FALSE(controller->isActive());
    EXPECT_FALSE(controller->isEnabled());
    EXPECT_EQ(defaults.boolValue(DockPreviewController::enabledKey), false);
    controller->setModuleAllowed(false); // applied again after any module's change: nothing more
    EXPECT_EQ(observer.stops, 1);
    controller->setModuleAllowed(true);
    // Allowing the module again starts nothing, because the earlier ban also stored the switch as
    // off.
    EXPECT_EQ(observer.starts, 1);
    EXPECT_FALSE(controller->isActive());
    EXPECT_EQ(defaults.boolValue(DockPreviewController::enabledKey), false);
    // The person's own switch brings them back.
    controller->setEnabled(true);
    EXPECT_EQ(observer.starts, 2);
    EXPECT_TRUE(controller->isActive());
}

TEST_F(DockPreviewControllerTest, HoverListsByPolicyAndFillsThumbnailsInOrder)
{
    auto controller = make();
    controller->rehover(itemA);
    ASSERT_EQ(capturer.listings.size(), 1u);
    EXPECT_EQ(capturer.listings.front().bundleID, itemA.bundleID);
    EXPECT_EQ(controller->hovered(), itemA);
    // Window 2 is 30 × 30 and falls below the minimum. The others are sorted by area, 120000,
    // 40000 and 10000, which gives the order 3, 4, 1.
    capturer.list({window(1, 100, 100), window(2, 30, 30), window(3, 400, 300), window(4, 200, 200)});
    ASSERT_EQ(controller->previews().size(), 3u);
    EXPECT_EQ(controller->previews()[0].windowID, 3u);
    // Captures run one at a time: the request for window 4 appears only once window 3 is answered.
    ASSERT_EQ(capturer.captures.size(), 1u);
    EXPECT_EQ(capturer.captures.front().maxPixel, 320);
    EXPECT_EQ(controller->thumbnailState(3).kind, DockThumbnailState::Kind::loading);

    capturer.capture(Qt::red);
    EXPECT_EQ(controller->thumbnailState(3).kind, DockThumbnailState::Kind::image);
    ASSERT_EQ(capturer.captures.size(), 1u);
    // An empty answer marks window 4 unavailable and does not end the loop, so window 1 is
    // requested next.
    capturer.capture(std::nullopt);
    EXPECT_EQ(controller->thumbnailState(4).kind, DockThumbnailState::Kind::unavailable);
    // A capture past its 2 s deadline counts as unavailable and the loop moves on.
    queue.advance(2.0);
    EXPECT_EQ(controller->thumbnailState(1).kind, DockThumbnailState::Kind::unavailable);
    capturer.capture(Qt::blue); // the late answer is dropped
    EXPECT_EQ(controller->thumbnailState(1).kind, DockThumbnailState::Kind::unavailable);
    EXPECT_TRUE(capturer.captures.empty());
}

TEST_F(DockPreviewControllerTest, NewerHoverSupersedesTheListingAndTheThumbnailLoop)
{
    auto controller = make();
    controller->rehover(itemA);
    controller->rehover(itemB);
    // The capturer answers the oldest open listing first, so this one goes to itemA although itemB
    // is hovered by now.
    capturer.list({window(1, 100, 100)}); // A's late listing
    EXPECT_TRUE(controller->previews().empty());
    capturer.list({window(2, 100, 100, QStringLiteral("B"), true, itemB.bundleID)});
    ASSERT_EQ(controller->previews().size(), 1u);
    EXPECT_EQ(controller->previews()[0].windowID, 2u);

    controller->rehover(itemA);
    // The capture for window 2 was never answered. Without this clear it would be counted below
    // and would take the answer meant for window 5.
    capturer.captures.clear();
    capturer.list({window(5, 100, 100), window(6, 50, 50)});
    ASSERT_EQ(capturer.captures.size(), 1u);
    bool finished = false;
    controller->rehover(itemB, [&] { finished = true; });
    capturer.capture(Qt::red); // A's capture ends after B began: not stored, no next capture
    EXPECT_TRUE(controller->thumbnails().empty());
    EXPECT_TRUE(capturer.captures.empty());
    EXPECT_FALSE(finished);
    // An empty listing leaves nothing to capture, so the run for itemB ends here and its
    // completion is called.
    capturer.list({});
    EXPECT_TRUE(finished);
}

TEST_F(DockPreviewControllerTest, HoverDelayCancelsALeaveBeforeItRuns)
{
    auto controller = make();
    controller->setGrants(true, true);
    observer.report(itemA);
    // Nothing is stored, so the delay is the default 0.5 s. Leaving after 0.3 s cancels the
    // pending show, and the further second brings no listing.
    queue.advance(0.3);
    observer.report(std::nullopt);
    queue.advance(1.0);
    EXPECT_TRUE(capturer.listings.empty());
    EXPECT_FALSE(controller->hovered());

    observer.report(itemA);
    queue.advance(0.5);
    EXPECT_EQ(capturer.listings.size(), 1u);

    // With a delay of zero the listing is requested during the report itself, without advancing
    // the queue. The count is 2 because itemA's listing is still unanswered.
    controller->setHoverDelay(0);
    observer.report(itemB);
    EXPECT_EQ(capturer.listings.size(), 2u);
}

TEST_F(DockPreviewControllerTest, WithoutScreenRecordingTheCapturerIsNeverAsked)
{
    auto controller = make(true, false);
    controller->rehover(itemA);
    EXPECT_EQ(controller->hovered(), itemA);
    EXPECT_TRUE(controller->previews().empty());
    EXPECT_TRUE(capturer.listings.empty());
}

TEST_F(DockPreviewControllerTest, DismissClearsOnlyWhatIsHoveredButAlwaysCancelsTheShow)
{
    auto controller = make();
    controller->setGrants(true, true);
    observer.report(itemA);
    // The show is still waiting for its delay, so nothing is hovered and no change is reported,
    // yet the pending show must be cancelled.
    controller->dismissHover();
    EXPECT_EQ(changes, 0);
    queue.advance(1.0);
    EXPECT_TRUE(capturer.listings.empty());

    controller->rehover(itemA);
    capturer.list({window(1, 100, 100)});
    changes = 0;
    controller->dismissHover();
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(controller->hovered());
    EXPECT_TRUE(controller->previews().empty());
    // The capture was requested before the dismissal, and its late picture must not be stored.
    capturer.capture(Qt::red);
    EXPECT_TRUE(controller->thumbnails().empty());
}

// One stored preference in milliseconds and the delay in seconds that a new controller must read
// from it.
struct StoredDelay {
    const char *name;
    QVariant stored;
    double seconds;
};

class DockPreviewDelayTest : public DockPreviewControllerTest, public ::testing::WithParamInterface<StoredDelay>
{
};

TEST_P(DockPreviewDelayTest, ReadsTheStoredDelay)
{
    // An invalid QVariant stands for a key that was never written, so it is not stored at all.
    if (GetParam().stored.isValid())
        defaults.setValue(DockPreviewController::hoverDelayKey, GetParam().stored);
    EXPECT_DOUBLE_EQ(make()->hoverDelaySeconds(), GetParam().seconds);
}

// Numbers are divided by 1000, so 1500.5 gives 1.5005, and negative ones become 0. Text is not
// converted, even when it looks like a number: "250" falls back to 0.5.
INSTANTIATE_TEST_SUITE_P(Values, DockPreviewDelayTest,
                         ::testing::Values(StoredDelay{"missing", QVariant(), 0.5},
                                           StoredDelay{"integer", QVariant(qint64(250)), 0.25},
                                           StoredDelay{"fraction", QVariant(1500.5), 1.5005},
                                           StoredDelay{"negative", QVariant(qint64(-40)), 0},
                                           StoredDelay{"text", QVariant(QStringLiteral("250")), 0.5}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(DockPreviewControllerTest, PreferencesAndPhantomFilter)
{
    EXPECT_FALSE(make(std::nullopt)->isEnabled());
    auto controller = make(std::nullopt);
    EXPECT_FALSE(controller->hasStoredPreference());
    // A negative delay is stored as 0. Seconds are written as whole milliseconds, so 2 becomes
    // 2000.
    controller->setHoverDelay(-1);
    EXPECT_EQ(defaults.integerValue(DockPreviewController::hoverDelayKey), 0);
    controller->setHoverDelay(2);
    EXPECT_EQ(defaults.integerValue(DockPreviewController::hoverDelayKey), 2000);
    EXPECT_DOUBLE_EQ(controller->hoverDelaySeconds(), 2);
    controller->setEnabled(true);
    EXPECT_TRUE(controller->hasStoredPreference());
    // A second controller over the same store picks up the switch, which shows that it was saved
    // and not just held in memory.
    EXPECT_TRUE(make(std::nullopt)->isEnabled());

    controller->setPhantomFilterSuppressed(true);
    controller->rehover(itemA);
    capturer.list({window(1, 400, 300, std::nullopt), window(2, 800, 600, QStringLiteral("Doc"))});
    // The larger window comes first, and a missing title is reported as an empty string.
    EXPECT_EQ(controller->previewedWindowTitles(), (std::vector<QString>{QStringLiteral("Doc"), QString()}));
    controller->setPhantomFilterSuppressed(false);
    controller->rehover(itemA);
    capturer.list({window(1, 400, 300, std::nullopt), window(2, 800, 600, QStringLiteral("Doc"))});
    // With the filter back on, the untitled window is dropped because another window of the
    // listing has a title.
    EXPECT_EQ(controller->previewedWindowTitles(), (std::vector<QString>{QStringLiteral("Doc")}));
}

} // namespace
} // namespace ferrick::dock
