/*
 * Pins down the order in which windows are offered and the activation history behind that order.
 * The arrange test compares bare window ids, so a result depends on screen state, the hidden flag,
 * input position and the owner's place in a most-recent-first pid list. The tracker test builds
 * such a list from a fake observer, which feeds it between start and stop.
 */
#include "FerrickDock/ActivationHistory.h"
#include "FerrickDock/SwitcherOrder.h"
#include "Platform/fake/FakeEventMonitors.h"

#include <gtest/gtest.h>

namespace ferrick::dock {
namespace {

SwitcherWindow window(std::uint32_t id, std::int32_t pid, bool onScreen, bool hidden = false)
{
    SwitcherWindow w;
    w.windowID = id;
    w.ownerPID = pid;
    w.appName = QStringLiteral("App");
    w.isOnScreen = onScreen;
    w.appIsHidden = hidden;
    return w;
}

std::vector<std::uint32_t> ids(const std::vector<SwitcherWindow> &windows)
{
    std::vector<std::uint32_t> result;
    for (const SwitcherWindow &w : windows)
        result.push_back(w.windowID);
    return result;
}

TEST(SwitcherOrderTest, OnScreenFirstThenByActivationThenHidden)
{
    const std::vector<SwitcherWindow> input{
        window(1, 10, false),       // off screen, app activated second most recently
        window(2, 20, true),        // on screen, front
        window(3, 30, false, true), // hidden app
        window(4, 40, false),       // off screen, app never activated
        window(5, 50, false),       // off screen, most recent app
        window(6, 10, true),        // on screen, behind 2
        window(7, 60, false),       // off screen, never activated, after 4
        window(8, 10, false),       // off screen, same app as 1: keeps input order
    };
    // On-screen 2 and 6 keep their input order. Pid 50 leads the history, so 5 comes next, then
    // pid 10's windows 1 and 8, then 4 and 7, whose pids are absent. Window 3 stays last although
    // pid 30 is in the history.
    EXPECT_EQ(ids(SwitcherOrder::arrange(input, {50, 10, 30})), (std::vector<std::uint32_t>{2, 6, 5, 1, 8, 4, 7, 3}));
    EXPECT_EQ(ids(SwitcherOrder::arrange(input, {})), (std::vector<std::uint32_t>{2, 6, 1, 4, 5, 7, 8, 3}));
}

TEST(ActivationHistoryTest, MovesToFrontWithoutDuplicatesAndKeepsSixtyFour)
{
    ActivationHistory history;
    for (int pid = 1; pid <= 64; ++pid)
        history.note(pid);
    // Pid 30 is already among the 64, so it moves instead of adding an entry. Pid 1 stays the
    // oldest and is the one that 65 pushes out.
    history.note(30);
    EXPECT_EQ(history.pids.front(), 30);
    EXPECT_EQ(history.pids.size(), 64u);
    EXPECT_EQ(std::count(history.pids.begin(), history.pids.end(), 30), 1);
    history.note(65);
    EXPECT_EQ(history.pids.size(), 64u);
    EXPECT_EQ(history.pids.front(), 65);
    EXPECT_EQ(std::find(history.pids.begin(), history.pids.end(), 1), history.pids.end()); // the oldest went
}

TEST(SwitcherActivationTrackerTest, NotesFrontApplicationAndLaterActivationsWhileStarted)
{
    platform::FakeFrontApplicationObserver observer;
    observer.setFrontApplication(7);
    SwitcherActivationTracker tracker(observer);
    tracker.start();
    // A repeated start must not register a second observer.
    tracker.start();
    EXPECT_EQ(observer.observerCount(), 1u);
    observer.activate(8);
    observer.activate(-1); // a window naming no process
    observer.activate(7);
    // The 7 was first noted from the front application at start; activating it again after 8 moved
    // it back to the front, and -1 left no entry.
    EXPECT_EQ(tracker.history().pids, (std::vector<std::int32_t>{7, 8}));
    tracker.stop();
    observer.activate(9);
    EXPECT_EQ(tracker.history().pids, (std::vector<std::int32_t>{7, 8}));
}

} // namespace
} // namespace ferrick::dock
