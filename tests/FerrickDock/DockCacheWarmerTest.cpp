/*
 * Tests the warmer that captures an application's windows ahead of need once that application has
 * been activated. An activation first waits out a settle delay of 0.5 seconds; if the conditions
 * allow, the windows are listed and then captured one after another, with 2 seconds for the
 * listing and for each capture. Time moves only through queue.advance(), and answers come only
 * when a test calls list() or capture() on the fake capturer. Tests therefore set the condition
 * flags first, activate, advance, and then answer.
 */
#include "FerrickDock/DockCacheWarmer.h"

#include "DockFakes.h"
#include "Platform/FrontApplicationObserver.h"
#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"

#include <gtest/gtest.h>

namespace ferrick::dock {
namespace {

using testsupport::ManualCapturer;
using testsupport::window;

// Lets a test emit activations by process id through the public signal. It reports no front
// application, so an activation has to be emitted by hand.
class FakeFront final : public platform::FrontApplicationObserver
{
public:
    core::Subscription observeActivation(std::function<void(qint64)> handler) override
    {
        return activated.connect(std::move(handler));
    }
    std::optional<qint64> frontApplication() const override { return std::nullopt; }
    core::Signal<qint64> activated;
};

/// A warmer with every condition a switch the test sets.
class DockCacheWarmerTest : public ::testing::Test
{
protected:
    DockCacheWarmerTest()
    {
        // The conditions go in as lambdas that read the fixture's members, so a test can still
        // flip a flag after the warmer is built. The last argument is the application's own
        // identifier, whose activations must not be warmed.
        warmer = std::make_unique<DockCacheWarmer>(DockCacheWarmer::Collaborators{
            capturer, scheduler, deadlines, 2.0, [this] { return demand.isWanted(); }, [this] { return trusted; },
            [this] { return recording; }, [this] { return welcome.isHeld(); }, 0.5, 320,
            DockPreviewPolicy{QSizeF(40, 40), true}, QStringLiteral("app.ferrick.Ondrel")});
    }

    // The order of these members matters: the queue needs the clock, and both schedulers need the
    // queue. The warmer comes last so that it is destroyed first, while the objects it was given
    // still exist.
    platform::ManualClock clock;
    platform::ManualMainQueue queue{clock};
    MainQueueHoverDelayScheduling scheduler{queue};
    // A second scheduler on the same queue, so a single advance() moves the settle delay and the
    // deadlines together.
    MainQueueHoverDelayScheduling deadlines{queue};
    ManualCapturer capturer;
    bool previewsOn = true;
    bool switcherOn = false;
    int switcherAsked = 0;
    DockCacheDemand demand{[this] { return previewsOn; }, [this] {
                               ++switcherAsked;
                               return switcherOn;
                           }};
    bool trusted = true;
    bool recording = true;
    DockWarmHold welcome;
    std::unique_ptr<DockCacheWarmer> warmer;
};

TEST_F(DockCacheWarmerTest, OnlyTheLastOfQuickActivationsIsWarmedAndOwnActivationsNever)
{
    warmer->appActivated(QStringLiteral("a"));
    queue.advance(0.2);
    warmer->appActivated(QStringLiteral("b"));
    queue.advance(0.2);
    warmer->appActivated(QStringLiteral("c"));
    // Each activation restarts the delay. The one for c came at 0.4, so at 0.89 it has waited 0.49
    // and nothing is listed; the next 0.01 completes the half second.
    queue.advance(0.49);
    EXPECT_TRUE(capturer.listings.empty());
    queue.advance(0.01);
    ASSERT_EQ(capturer.listings.size(), 1u);
    EXPECT_EQ(capturer.listings.front().bundleID, QStringLiteral("c"));

    warmer->appActivated(QStringLiteral("d"));
    // An activation of the application itself starts no check and also drops the one waiting for
    // d.
    warmer->appActivated(QStringLiteral("app.ferrick.Ondrel"));
    EXPECT_FALSE(warmer->hasPendingCheck());
    queue.advance(1.0);
    EXPECT_EQ(capturer.listings.size(), 1u);
}

TEST_F(DockCacheWarmerTest, CapturesOnScreenPolicyWindowsLargestFirstEachBounded)
{
    warmer->appActivated(QStringLiteral("org.example.App"));
    queue.advance(0.5);
    // Three windows drop out: 2 is 39 wide where the policy asks for 40, 3 has no title and 4 is
    // off screen. Of the other two, 5 covers 40000 and 1 covers 10000, so 5 goes first.
    capturer.list({window(1, 100, 100), window(2, 39, 300), window(3, 500, 500, std::nullopt),
                   window(4, 300, 300, QStringLiteral("T"), false), window(5, 200, 200)});
    ASSERT_EQ(capturer.captures.size(), 1u);
    EXPECT_EQ(capturer.captures.front().window.windowID, 5u);
    EXPECT_EQ(capturer.captures.front().maxPixel, 320);
    queue.advance(2.0); // a hung capture moves on after its deadline
    ASSERT_EQ(capturer.captures.size(), 2u);
    EXPECT_EQ(capturer.captures.back().window.windowID, 1u);
    // The abandoned request for window 5 is still at the front, and capture() answers the oldest,
    // so it has to go before window 1 can be answered.
    capturer.captures.pop_front();
    capturer.capture(Qt::red);
    EXPECT_TRUE(capturer.captures.empty());
}

TEST_F(DockCacheWarmerTest, SlowListingEndsTheRun)
{
    warmer->appActivated(QStringLiteral("org.example.App"));
    // Covers the settle delay of 0.5 and the listing's full 2.0, so the answer below arrives too
    // late and starts no capture.
    queue.advance(2.5);
    capturer.list({window(1, 100, 100)});
    EXPECT_TRUE(capturer.captures.empty());
}

// One row of the table: five switches to set, then whether a listing is expected and how often the
// stored thumbnails are forgotten.
struct Conditions {
    const char *name;
    bool previews, switcher, trusted, recording, held;
    bool lists;
    int forgets;
};

// WithParamInterface adds the parameter to the existing fixture; TestWithParam would bring in a
// second Test base.
class DockCacheWarmerConditionsTest : public DockCacheWarmerTest, public ::testing::WithParamInterface<Conditions>
{
};

TEST_P(DockCacheWarmerConditionsTest, SettledActivationDoesWhatTheConditionsAllow)
{
    const Conditions &c = GetParam();
    previewsOn = c.previews;
    switcherOn = c.switcher;
    trusted = c.trusted;
    recording = c.recording;
    if (c.held)
        welcome.hold();
    warmer->appActivated(QStringLiteral("org.example.App"));
    queue.advance(0.5);
    EXPECT_EQ(!capturer.listings.empty(), c.lists);
    EXPECT_EQ(capturer.forgets, c.forgets);
}

// Wanting nothing is the case that clears the disk, and a hold suppresses even that. A missing
// permission stops the listing but keeps the stored pictures, because previews are still wanted.
INSTANTIATE_TEST_SUITE_P(
    Table, DockCacheWarmerConditionsTest,
    ::testing::Values(Conditions{"previewsOn", true, false, true, true, false, true, 0},
                      Conditions{"switcherOnly", false, true, true, true, false, true, 0},
                      Conditions{"nothingWantedClearsTheDisk", false, false, true, true, false, false, 1},
                      Conditions{"heldDoesNothingAtAll", false, false, true, true, true, false, 0},
                      Conditions{"noScreenRecording", true, false, true, false, false, false, 0},
                      Conditions{"noAccessibility", true, false, false, true, false, false, 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(DockCacheWarmerTest, DemandAsksTheSwitcherOnlyWhenPreviewsAreOffAndHoldCounts)
{
    EXPECT_TRUE(demand.isWanted());
    // With previews on the answer is already known, so the switcher is not asked.
    EXPECT_EQ(switcherAsked, 0);
    previewsOn = false;
    EXPECT_FALSE(demand.isWanted());
    EXPECT_EQ(switcherAsked, 1);
    welcome.hold();
    welcome.hold();
    // Holds are counted: after two holds, one release is not enough. The surplus release at the
    // end must still leave the hold open.
    welcome.release();
    EXPECT_TRUE(welcome.isHeld());
    welcome.release();
    welcome.release();
    EXPECT_FALSE(welcome.isHeld());
}

TEST_F(DockCacheWarmerTest, ObservesActivationsUntilStoppedAndStopCancelsTheCheck)
{
    FakeFront first, second;
    // Only process 7 has a name; other ids resolve to nothing and start no check.
    auto named = [](qint64 pid) -> std::optional<QString> {
        return pid == 7 ? std::optional<QString>(QStringLiteral("org.example.App")) : std::nullopt;
    };
    warmer->startObserving(first, named);
    // Observing a second source replaces the first, so the next emission from the first goes
    // unheard.
    warmer->startObserving(second, named);
    first.activated.emit(7);
    EXPECT_FALSE(warmer->hasPendingCheck());
    second.activated.emit(8); // no application named
    EXPECT_FALSE(warmer->hasPendingCheck());
    second.activated.emit(7);
    EXPECT_TRUE(warmer->hasPendingCheck());
    warmer->stopObserving();
    // Runs well past the settle delay, which shows that the pending check was really cancelled.
    queue.advance(1.0);
    EXPECT_TRUE(capturer.listings.empty());
    second.activated.emit(7);
    EXPECT_FALSE(warmer->hasPendingCheck());
}

} // namespace
} // namespace ferrick::dock
