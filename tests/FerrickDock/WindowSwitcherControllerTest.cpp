/*
 * Runs the window switcher controller against fakes for the key tap, clock, main queue, capturer
 * and presenter. A test calls reconcile to install the tap, fills the window list, then sends key
 * events through the tap's handler. The handler answers at once whether to swallow the key, while
 * the effects arrive through the main queue, which also drives the ticker and the panel's delay.
 * Results are read from the controller's report, the recorded raises and the presenter's counts.
 */
#include "FerrickDock/SwitcherWindowListing.h"
#include "FerrickDock/WindowCapturing.h"
#include "FerrickDock/WindowSwitcherController.h"
#include "Platform/fake/FakeSwitchKeyTap.h"
#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"
#include "Platform/fake/MemoryDefaultsStore.h"

#include <gtest/gtest.h>

namespace ferrick::dock {
namespace {

using core::HotkeyKeyEvent;
using core::ModifierFlags;
using platform::SwitchKeyTap;

// Hands out a copy of whatever the list holds at the time, so a test can fill it after reconcile
// and before the chord.
class ListedWindows final : public SwitcherWindowListing
{
public:
    std::vector<SwitcherWindow> list;
    std::vector<SwitcherWindow> windows() override { return list; }
};

// Counts calls and keeps the latest anchor instead of drawing a panel.
class RecordingPresenter final : public SwitcherPresenting
{
public:
    int shows = 0;
    int hides = 0;
    std::optional<QRectF> anchor;
    void show(WindowSwitcherModel &, const std::optional<QRectF> &a) override
    {
        ++shows;
        anchor = a;
    }
    void hide() override { ++hides; }
};

/// Answers live captures and stored lookups only when the test says so.
class HeldCapturer final : public WindowCapturing
{
public:
    // The callbacks are kept with their window ids and run when a test calls them, even after the
    // opening that asked for them has ended.
    std::vector<std::pair<std::uint32_t, std::function<void(Thumbnail)>>> live;
    std::vector<std::pair<std::uint32_t, std::function<void(Thumbnail)>>> stored;
    std::map<std::uint32_t, QImage> memory;
    std::vector<int> maxPixels;

    void windows(const QString &, std::function<void(std::vector<DockWindow>)> done) override { done({}); }
    void thumbnail(const DockWindow &w, int maxPixel, std::function<void(Thumbnail)> done) override
    {
        // Live captures may be requested for on-screen windows alone; this check runs in every
        // test that opens the panel.
        EXPECT_TRUE(w.isOnScreen);
        maxPixels.push_back(maxPixel);
        live.emplace_back(w.windowID, std::move(done));
    }
    // Answers immediately. An empty result sends the controller on to the stored lookup, while a
    // hit makes that lookup unnecessary.
    Thumbnail cachedThumbnail(const DockWindow &w) override
    {
        const auto found = memory.find(w.windowID);
        return found == memory.end() ? Thumbnail() : Thumbnail(found->second);
    }
    void storedThumbnail(const DockWindow &w, std::function<void(Thumbnail)> done) override
    {
        stored.emplace_back(w.windowID, std::move(done));
    }
};

// The pid and frame both follow from the id, so no two windows share a frame and an anchor can be
// traced to its window. The app name does too, which shows when a title is missing.
SwitcherWindow window(std::uint32_t id, bool onScreen, std::optional<QString> title = std::nullopt)
{
    SwitcherWindow w;
    w.windowID = id;
    w.ownerPID = std::int32_t(id * 10);
    w.appName = QStringLiteral("App%1").arg(id);
    w.title = std::move(title);
    w.frame = QRectF(id, id, 400, 300);
    w.isOnScreen = onScreen;
    return w;
}

// The content is irrelevant; the thumbnail just has to hold an image.
QImage image()
{
    QImage result(4, 4, QImage::Format_ARGB32);
    result.fill(Qt::red);
    return result;
}

// The controller's collaborators are lambdas and pointers into this fixture, so changing a member
// such as trusted or held takes effect at the controller's next query.
class WindowSwitcherControllerTest : public testing::Test
{
protected:
    WindowSwitcherControllerTest() { makeController(); }

    void makeController()
    {
        // The old controller goes first, so its teardown cannot stop a tap through the shared
        // record once its successor exists.
        controller.reset();
        controller = std::make_unique<WindowSwitcherController>(WindowSwitcherController::Collaborators{
            defaults,
            [this] { return trusted; },
            [this] {
                // Counts creations to tell a kept tap from a replaced one. Every tap writes to the
                // same record, which lets tests reach the handler and the running flag after the
                // controller has taken ownership.
                ++tapsMade;
                return std::make_unique<platform::FakeSwitchKeyTap>(tapRecord);
            },
            source,
            [] { return std::vector<std::int32_t>{}; },
            [this](const SwitcherWindow &w) { raised.push_back(w.windowID); },
            &presenter,
            &capturer,
            [this] { return screenRecording; },
            [this] { return held; },
            [this] { return suppressed.load(); },
            [this] { return clock.now(); },
            queue,
            true});
    }

    /// A key through the tap as the tap's thread delivers it, then the main queue.
    SwitchKeyTap::Answer key(HotkeyKeyEvent::Kind kind, std::uint16_t code, ModifierFlags flags, bool repeat = false)
    {
        EXPECT_TRUE(tapRecord->handler);
        // EXPECT_TRUE does not end the test, and calling an empty std::function would throw.
        if (!tapRecord->handler)
            return {};
        const auto answer = tapRecord->handler(SwitchKeyTap::Event{false, {kind, code, flags, repeat}}, clock.now());
        // The answer is already fixed by now. Running the queue carries out what the key posted,
        // so callers can check its effects straight away.
        queue.runPending();
        return answer;
    }
    SwitchKeyTap::Answer altTab() { return key(HotkeyKeyEvent::Kind::KeyDown, 48, ModifierFlags::option); }
    void releaseAlt()
    {
        // The polled state changes before the event is delivered, so a ticker that looks now
        // agrees with the key event.
        held = {};
        key(HotkeyKeyEvent::Kind::FlagsChanged, 58, {});
    }

    platform::MemoryDefaultsStore defaults;
    platform::ManualClock clock{100};
    // Keeps using the clock, so it has to be declared after it.
    platform::ManualMainQueue queue{clock};
    std::shared_ptr<platform::FakeSwitchKeyTap::Record> tapRecord = std::make_shared<platform::FakeSwitchKeyTap::Record>();
    ListedWindows source;
    RecordingPresenter presenter;
    HeldCapturer capturer;
    bool trusted = true;
    bool screenRecording = true;
    // Alt counts as held unless a test says otherwise; if it started empty, the ticker would take
    // each opening as already released.
    SwitcherFlags held = SwitcherFlags::option;
    std::atomic<bool> suppressed{false};
    int tapsMade = 0;
    std::vector<std::uint32_t> raised;
    // Declared last so that it is destroyed first, while the queue, the tap record and the other
    // collaborators it uses still exist.
    std::unique_ptr<WindowSwitcherController> controller;
};

TEST_F(WindowSwitcherControllerTest, EnabledSwitchReadsOnlyABool)
{
    EXPECT_TRUE(controller->isEnabled());
    defaults.setValue(WindowSwitcherController::enabledKey, false);
    makeController();
    EXPECT_FALSE(controller->isEnabled());
    EXPECT_FALSE(controller->report().enabled);
    // A string is no bool, so it is ignored and the switch falls back to its default, on.
    defaults.setValue(WindowSwitcherController::enabledKey, QStringLiteral("no"));
    makeController();
    EXPECT_TRUE(controller->isEnabled());
}

TEST_F(WindowSwitcherControllerTest, ReconcileInstallsKeepsAndRemovesTheTap)
{
    int publications = 0;
    controller->onReportChange = [&](const SwitcherReport &) { ++publications; };
    EXPECT_EQ(tapsMade, 0); // nothing before the first reconcile
    controller->reconcile();
    EXPECT_TRUE(controller->report().tapInstalled);
    controller->reconcile();
    EXPECT_EQ(tapsMade, 1);
    // The second reconcile keeps the tap but still publishes a report.
    EXPECT_EQ(publications, 2);

    source.list = {window(1, true), window(2, true)};
    altTab();
    // The switcher is open at this point with window 2 selected, so a commit would show up in
    // raised.
    controller->setEnabled(false);
    queue.runPending();
    EXPECT_EQ(defaults.value(WindowSwitcherController::enabledKey), QVariant(false));
    EXPECT_FALSE(tapRecord->running);
    EXPECT_FALSE(controller->report().tapInstalled);
    EXPECT_TRUE(raised.empty()); // the open switcher was cancelled, not committed

    trusted = false;
    // Enabling tries to install the tap by itself, without a separate reconcile. Without trust the
    // factory is not even called, so the count stays at 1 and the cause explains why.
    controller->setEnabled(true);
    EXPECT_EQ(tapsMade, 1);
    EXPECT_EQ(controller->tapCause(), WindowSwitcherController::TapCause::NotTrusted);
    trusted = true;
    controller->reconcile();
    EXPECT_EQ(tapsMade, 2);
    EXPECT_EQ(controller->tapCause(), WindowSwitcherController::TapCause::None);

    // The controller still owns a tap here, so reconcile has to look at whether it runs, not just
    // whether it exists.
    tapRecord->running = false; // the tap stopped working
    controller->reconcile();
    EXPECT_EQ(tapsMade, 3);
    EXPECT_TRUE(controller->report().tapInstalled);
}

TEST_F(WindowSwitcherControllerTest, ChordHeldElsewhereIsKeptAndRetriedAtEachReconcile)
{
    tapRecord->refuse = true;
    tapRecord->refusal = platform::SwitchTapFailure::ChordHeldElsewhere;
    std::vector<WindowSwitcherController::TapCause> causes;
    auto subscription = controller->tapCauseChanged.connect([&](auto cause) { causes.push_back(cause); });
    controller->reconcile();
    controller->reconcile();
    EXPECT_EQ(tapsMade, 2);
    EXPECT_FALSE(controller->report().tapInstalled);
    // Both attempts called the factory and failed for the same reason, yet the signal fired once:
    // it reports changes of cause, not attempts.
    EXPECT_EQ(causes, std::vector{WindowSwitcherController::TapCause::ChordHeldElsewhere});
    tapRecord->refuse = false;
    controller->reconcile();
    EXPECT_TRUE(controller->report().tapInstalled);
    EXPECT_EQ(causes.back(), WindowSwitcherController::TapCause::None);
}

TEST_F(WindowSwitcherControllerTest, QuickAltTabRaisesTheSecondWindowWithoutAPanel)
{
    controller->reconcile();
    source.list = {window(1, true), window(2, true), window(3, false)};
    const auto answer = altTab();
    EXPECT_TRUE(answer.swallow);
    EXPECT_TRUE(answer.holdKeyboard);
    // 0.02 s is well short of the panel's delay, so the release commits before anything is shown.
    // The selection starts on the second window, which is therefore the one raised.
    clock.advance(0.02);
    releaseAlt();
    EXPECT_EQ(raised, std::vector<std::uint32_t>{2});
    EXPECT_EQ(controller->report().committedWindowID, 2u);
    EXPECT_EQ(presenter.shows, 0);
    EXPECT_EQ(controller->report().shownCount, 0);
    EXPECT_FALSE(controller->report().triggerToVisibleMs);
    // A ticker that kept rescheduling itself would leave an entry here.
    EXPECT_EQ(queue.pendingCount(), 0); // the ticker ended
}

TEST_F(WindowSwitcherControllerTest, HeldAltTabShowsOnceThenMovesAndCommits)
{
    controller->reconcile();
    source.list = {window(1, true), window(2, false), window(3, true, QStringLiteral("Three"))};
    altTab();
    // The panel is due somewhere between 0.1 and 0.15 s after the chord, and the reported time
    // must be at least 120 ms.
    queue.advance(0.1);
    EXPECT_EQ(presenter.shows, 0);
    queue.advance(0.05);
    EXPECT_EQ(presenter.shows, 1);
    // The panel is anchored to the frame of the first window in the list.
    EXPECT_EQ(presenter.anchor, window(1, true).frame);
    const SwitcherReport &shown = controller->report();
    EXPECT_TRUE(shown.visible);
    EXPECT_EQ(shown.shownCount, 1);
    EXPECT_GE(*shown.triggerToVisibleMs, 120);
    // On-screen windows keep their order ahead of the off-screen one.
    ASSERT_EQ(shown.items.size(), 3u);
    EXPECT_EQ(shown.items[1].windowID, 3u);
    EXPECT_EQ(shown.items[1].title, QStringLiteral("Three"));
    EXPECT_EQ(shown.items[0].title, QStringLiteral("App1")); // untitled: the app's name
    EXPECT_EQ(shown.selectedIndex, 1);

    // The items are 1, 3, 2 with index 1 selected. Tab moves to 2, Shift+Tab back to 1 and key 123
    // to 0, so the release raises window 1.
    EXPECT_TRUE(key(HotkeyKeyEvent::Kind::KeyDown, 48, ModifierFlags::option).swallow);
    EXPECT_EQ(controller->report().selectedIndex, 2);
    key(HotkeyKeyEvent::Kind::KeyDown, 48, ModifierFlags::option | ModifierFlags::shift);
    key(HotkeyKeyEvent::Kind::KeyDown, 123, ModifierFlags::option);
    EXPECT_EQ(controller->report().selectedIndex, 0);
    releaseAlt();
    EXPECT_EQ(raised, std::vector<std::uint32_t>{1});
    EXPECT_EQ(presenter.hides, 1);
    EXPECT_FALSE(controller->report().visible);
    // Moving the selection updates the open panel without calling show again.
    EXPECT_EQ(presenter.shows, 1);
}

TEST_F(WindowSwitcherControllerTest, MissedAltReleaseIsCaughtByTheTicker)
{
    controller->reconcile();
    source.list = {window(1, true), window(2, true)};
    altTab();
    held = {}; // released where the tap did not see it
    // No key event is sent, so the ticker alone can notice that Alt is up. It has to do so within
    // 0.05 s, and it commits as a normal release would.
    queue.advance(0.05);
    EXPECT_EQ(raised, std::vector<std::uint32_t>{2});
}

TEST_F(WindowSwitcherControllerTest, EscapeHidesAndRaisesNothing)
{
    controller->reconcile();
    source.list = {window(1, true), window(2, true)};
    altTab();
    queue.advance(0.15);
    const auto answer = key(HotkeyKeyEvent::Kind::KeyDown, 53, ModifierFlags::option);
    EXPECT_TRUE(answer.swallow);
    // Alt is still down, but closing the switcher ends the hold on the keyboard. The Escape itself
    // is swallowed so that it does not reach the application in front.
    EXPECT_FALSE(answer.holdKeyboard);
    EXPECT_EQ(presenter.hides, 1);
    EXPECT_TRUE(raised.empty());
    EXPECT_FALSE(controller->report().visible);
}

TEST_F(WindowSwitcherControllerTest, SuppressedKeysPassAndTheMachineStaysClosed)
{
    controller->reconcile();
    suppressed = true;
    const auto answer = altTab();
    EXPECT_FALSE(answer.swallow);
    EXPECT_FALSE(answer.holdKeyboard);
    // A full second is far beyond the panel's delay, so an opening that had merely been postponed
    // would show by now.
    queue.advance(1);
    EXPECT_EQ(presenter.shows, 0);
}

TEST_F(WindowSwitcherControllerTest, ThumbnailsLiveForTwelveOnScreenAndStaleOnesAreDropped)
{
    controller->reconcile();
    for (std::uint32_t id = 1; id <= 20; ++id)
        source.list.push_back(window(id, true));
    source.list.push_back(window(30, false));
    source.list.push_back(window(31, false));
    // Window 30 is the one with an image in memory, so it needs no stored lookup.
    capturer.memory[30] = image();
    altTab();
    queue.advance(0.15);
    // The first 12 on-screen windows get live captures. The other 8 on-screen windows and
    // off-screen 31 make the 9 stored lookups.
    ASSERT_EQ(capturer.live.size(), 12u);
    EXPECT_EQ(capturer.live.front().first, 1u);
    EXPECT_EQ(capturer.live.back().first, 12u);
    EXPECT_EQ(capturer.maxPixels.front(), 440);
    EXPECT_EQ(capturer.stored.size(), 9u); // 13…20 and 31; 30 came from memory
    EXPECT_EQ(controller->report().items[20].thumbnailState, QStringLiteral("cached"));

    // Answers for windows 1 and 31, at indexes 0 and 21. An image turns the state to live, while
    // an empty stored result leaves the fallback.
    capturer.live[0].second(image());
    capturer.stored.back().second(std::nullopt);
    EXPECT_EQ(controller->report().items[0].thumbnailState, QStringLiteral("live"));
    EXPECT_EQ(controller->report().items[21].thumbnailState, QStringLiteral("fallback"));

    // After a new opening, results of the old one are dropped.
    key(HotkeyKeyEvent::Kind::KeyDown, 53, ModifierFlags::option);
    altTab();
    queue.advance(0.15);
    // Counting starts once the second panel is up, so its own publications are not included.
    int publications = 0;
    controller->onReportChange = [&](const SwitcherReport &) { ++publications; };
    // The recorder appends, so entry 1 is still window 2's callback from the first opening. The
    // same window is listed again, so matching by id alone would wrongly accept this image.
    capturer.live[1].second(image());
    EXPECT_EQ(publications, 0);
    EXPECT_EQ(controller->report().items[1].thumbnailState, QStringLiteral("fallback"));
}

TEST_F(WindowSwitcherControllerTest, WithoutScreenRecordingNoCaptureIsAsked)
{
    // Neither live captures nor stored lookups are requested without the permission; the panel
    // still opens and every item shows its fallback.
    screenRecording = false;
    controller->reconcile();
    source.list = {window(1, true), window(2, true)};
    altTab();
    queue.advance(0.15);
    EXPECT_TRUE(capturer.live.empty());
    EXPECT_TRUE(capturer.stored.empty());
    for (const auto &item : controller->report().items)
        EXPECT_EQ(item.thumbnailState, QStringLiteral("fallback"));
}

TEST_F(WindowSwitcherControllerTest, ModuleSwitchedOffWhileOpenCancelsAndHides)
{
    controller->reconcile();
    source.list = {window(1, true), window(2, true)};
    altTab();
    queue.advance(0.15);
    controller->setModuleAllowed(false);
    // Lets whatever the cancellation posted run before the checks.
    queue.runPending();
    EXPECT_EQ(presenter.hides, 1);
    EXPECT_TRUE(raised.empty());
    // Being switched off is not a failure to install the tap, so no cause is reported.
    EXPECT_EQ(controller->tapCause(), WindowSwitcherController::TapCause::None);
}

TEST_F(WindowSwitcherControllerTest, DestroyingTheControllerStopsTheTapAndDropsLateEffects)
{
    controller->reconcile();
    // This copy outlives the controller, as a call already under way on another thread would.
    auto handler = tapRecord->handler;
    controller.reset();
    EXPECT_FALSE(tapRecord->running);
    // An event already in flight on the tap's thread reaches no controller.
    handler(SwitchKeyTap::Event{false, {HotkeyKeyEvent::Kind::KeyDown, 48, ModifierFlags::option, false}}, 1);
    // Anything the late event might have posted runs here, after the controller is gone, and must
    // neither touch it nor raise a window.
    queue.runPending();
    EXPECT_TRUE(raised.empty());
}

} // namespace
} // namespace ferrick::dock
