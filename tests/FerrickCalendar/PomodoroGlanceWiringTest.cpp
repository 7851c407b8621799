/*
 * Checks how the wiring turns the controller's state into one optional line of text: the time left
 * while a segment runs, a banner for 3 s after a segment ends, and nothing while paused. The
 * fixture stores the last line it was given and counts the apply calls. Time moves when a test
 * advances the queue, and a test that replaces the controller must call SetUp() again to connect a
 * new wiring to it.
 */
#include "FerrickCalendar/PomodoroController.h"
#include "FerrickCalendar/PomodoroGlanceWiring.h"

#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"

#include <gtest/gtest.h>

namespace ferrick::calendar {
namespace {

class PomodoroGlanceWiringTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Some tests call this again by hand. The assignment builds the new wiring before it
        // destroys the old one, so for a moment both exist.
        wiring = std::make_unique<PomodoroGlanceWiring>(
            controller, 3.0, queue, [this](const std::optional<QString> &text) { line = text; },
            [this] { ++applied; });
    }

    platform::ManualClock clock{5000};
    platform::ManualMainQueue queue{clock};
    std::shared_ptr<PomodoroController> controller = std::make_shared<PomodoroController>(
        10, queue, [this] { return clock.now(); }, nullptr, PomodoroState::Cycle{4, 4, 4, false});
    std::unique_ptr<PomodoroGlanceWiring> wiring;
    std::optional<QString> line;
    int applied = 0;
};

TEST_F(PomodoroGlanceWiringTest, ShowsTheTimerLineWhileRunningAndClearsItWhenPaused)
{
    controller->start();
    EXPECT_EQ(line, QStringLiteral("🍅 00:10"));
    queue.advance(1);
    EXPECT_EQ(line, QStringLiteral("🍅 00:09"));
    controller->pause();
    EXPECT_EQ(line, std::nullopt);
    queue.advance(30);
    controller->resume();
    EXPECT_EQ(line, QStringLiteral("🍅 00:09"));
    EXPECT_GT(applied, 0);
}

TEST_F(PomodoroGlanceWiringTest, ASegmentEndShowsItsBannerForThreeSecondsThroughTicks)
{
    controller->start();
    queue.advance(10);
    EXPECT_EQ(line, QStringLiteral("☕ Break"));
    queue.advance(2.5);
    EXPECT_EQ(line, QStringLiteral("☕ Break")); // ticks keep the banner
    // The rest began at 10 s, so its banner is held until 13 s. By then 3 of the rest's 4 s are
    // gone, which leaves 00:01, and at 14 s the next work's banner takes over.
    queue.advance(0.5);
    EXPECT_EQ(line, QStringLiteral("☕ 00:01"));
    queue.advance(1);
    EXPECT_EQ(line, QStringLiteral("🍅 Work"));
}

TEST_F(PomodoroGlanceWiringTest, ANewerEndRestartsTheHoldFromItsOwnMoment)
{
    controller = std::make_shared<PomodoroController>(2, queue, [this] { return clock.now(); }, nullptr,
                                                      PomodoroState::Cycle{2, 2, 4, false});
    SetUp();
    controller->start();
    queue.advance(2); // work ends: "☕ Break"
    queue.advance(2); // rest ends 2 s later: "🍅 Work"
    EXPECT_EQ(line, QStringLiteral("🍅 Work"));
    // Now 5.5 s have passed. The first banner's hold would have ended at 5 s; the second began at
    // 4 s and lasts until 7 s.
    queue.advance(1.5); // past the end of the first banner's hold
    EXPECT_EQ(line, QStringLiteral("🍅 Work"));
    EXPECT_EQ(wiring->currentBanner(), QStringLiteral("🍅 Work"));
}

TEST_F(PomodoroGlanceWiringTest, SkippingABreakDropsItsBannerAtOnce)
{
    controller->start();
    queue.advance(10);
    ASSERT_EQ(line, QStringLiteral("☕ Break"));
    controller->skip();
    EXPECT_EQ(line, QStringLiteral("🍅 00:10"));
    EXPECT_EQ(wiring->currentBanner(), std::nullopt);
    queue.advance(3); // the cancelled hold changes nothing
    EXPECT_EQ(line, QStringLiteral("🍅 00:07"));
}

TEST_F(PomodoroGlanceWiringTest, TheSessionsEndShowsDoneThenClears)
{
    controller = std::make_shared<PomodoroController>(10, queue, [this] { return clock.now(); }, nullptr,
                                                      std::nullopt);
    SetUp();
    controller->start();
    queue.advance(10);
    EXPECT_EQ(line, QStringLiteral("🍅 Done"));
    controller->onChange(); // a change report while completed leaves the banner
    EXPECT_EQ(line, QStringLiteral("🍅 Done"));
    queue.advance(3);
    EXPECT_EQ(line, std::nullopt);
}

TEST_F(PomodoroGlanceWiringTest, AReleasedControllerClearsTheLineAtTheHoldsEndAndAReleasedWiringCancelsIt)
{
    controller->start();
    queue.advance(10);
    controller.reset();
    // A live controller would show 1 s of rest here, as 4 - 3 = 1. The cleared line shows that the
    // wiring does not keep the controller alive and copes with its absence.
    queue.advance(3);
    EXPECT_EQ(line, std::nullopt);

    controller = std::make_shared<PomodoroController>(10, queue, [this] { return clock.now(); }, nullptr,
                                                      PomodoroState::Cycle{4, 4, 4, false});
    SetUp();
    controller->start();
    queue.advance(10);
    wiring.reset();
    const int before = applied;
    queue.advance(3);
    EXPECT_EQ(line, QStringLiteral("☕ Break")); // left to the shell
    EXPECT_EQ(applied, before);
}

} // namespace
} // namespace ferrick::calendar
