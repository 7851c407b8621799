/*
 * Drives the coordinator through doubles, so that system answers and time-outs arrive exactly when
 * a test says. A request may run its continuation at once, show a surface, go to the system
 * requester, or wait in a queue behind the current one; answers, time-outs and dismissals move
 * that queue on. A test usually sets checker.states or marks a kind as explained first, makes its
 * requests, then calls requester.answer() or timeouts.fire(), and reads the surface, the snapshot
 * or a run counter.
 */
#include "FerrickPermissions/InMemoryPrePromptLog.h"
#include "FerrickPermissions/PermissionCoordinator.h"

#include "PermissionTestDoubles.h"

#include <gtest/gtest.h>

using namespace ferrick::permissions;
using namespace ferrick::permissions::testsupport;

namespace {

using K = PermissionKind;
using S = PermissionState;
using Surface = PermissionSurface;

// The onboarding double starts as completed, so requests are not held back for the welcome unless
// a test resets it. The checker reads NotDetermined for any kind a test has not set.
class PermissionCoordinatorTest : public ::testing::Test
{
protected:
    PermissionCoordinatorTest()
        : coordinator(checker, requester, onboarding, prePrompts, timeouts.scheduler())
    {
        // Logs announced grants in order, which lets a test tell one announcement from two.
        coordinator.onGrantLanded = [this](K kind) { landed.append(kind); };
    }

    // The continuation writes to the caller's variable, so that variable must still exist whenever
    // the coordinator can run it.
    std::function<void()> counting(int &runs)
    {
        return [&runs] { ++runs; };
    }

    FakeChecker checker;
    FakeRequester requester;
    MemoryOnboardingStore onboarding;
    InMemoryPrePromptLog prePrompts;
    ManualTimeouts timeouts;
    PermissionCoordinator coordinator;
    QList<K> landed;
};

TEST_F(PermissionCoordinatorTest, AGrantedKindRunsItsContinuationBeforeReturning)
{
    checker.states[K::Microphone] = S::Granted;
    int runs = 0;
    coordinator.requestIfNeeded(K::Microphone, counting(runs));
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(coordinator.currentSurface());
    EXPECT_EQ(coordinator.snapshotState(K::Microphone), S::Granted);
    EXPECT_EQ(landed, QList<K>{K::Microphone});
    EXPECT_TRUE(requester.requests.isEmpty());
}

// The explanation counts as shown once its surface appears, not when the person continues. After
// Not now, the second request therefore finds the same NotDetermined state but goes straight to
// the requester.
TEST_F(PermissionCoordinatorTest, ExplainsOnceThenAsksDirectly)
{
    coordinator.requestIfNeeded(K::Microphone);
    EXPECT_EQ(coordinator.currentSurface(), Surface::prePrompt(K::Microphone));
    EXPECT_TRUE(prePrompts.hasShownPrePrompt(K::Microphone));
    coordinator.dismissSurface(); // Not now
    EXPECT_FALSE(coordinator.currentSurface());

    coordinator.requestIfNeeded(K::Microphone);
    EXPECT_FALSE(coordinator.currentSurface());
    EXPECT_EQ(requester.requests, QList<K>{K::Microphone});
    EXPECT_TRUE(coordinator.isAwaitingSystemResponse());
}

// Two kinds of repeat are covered: a second microphone request swaps the continuation of the one
// on show, and a second calendar request adds nothing to the queue. The grant then leaves first at
// 0 and second at 1.
TEST_F(PermissionCoordinatorTest, ContinueAsksAndAGrantRunsTheLatestContinuation)
{
    int first = 0;
    int second = 0;
    coordinator.requestIfNeeded(K::Microphone, counting(first));
    coordinator.requestIfNeeded(K::Microphone, counting(second)); // replaces, queues nothing
    coordinator.requestIfNeeded(K::Calendar);
    coordinator.requestIfNeeded(K::Calendar);
    coordinator.continueFromPrePrompt();
    EXPECT_EQ(coordinator.currentSurface(), Surface::prePrompt(K::Microphone)); // until it resolves
    requester.answer(S::Granted);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    // The queued calendar request comes next, once.
    EXPECT_EQ(coordinator.currentSurface(), Surface::prePrompt(K::Calendar));
    // One dismissal empties the queue, which proves that the two calendar requests were held as
    // one.
    coordinator.dismissSurface();
    EXPECT_FALSE(coordinator.currentSurface());
    EXPECT_EQ(requester.requests, QList<K>{K::Microphone});
}

TEST_F(PermissionCoordinatorTest, QueuedRequestsRunInOrder)
{
    coordinator.requestIfNeeded(K::Microphone);
    coordinator.requestIfNeeded(K::Calendar);
    coordinator.requestIfNeeded(K::InputMonitoring);
    coordinator.dismissSurface();
    EXPECT_EQ(coordinator.currentSurface(), Surface::prePrompt(K::Calendar));
    coordinator.dismissSurface();
    EXPECT_EQ(coordinator.currentSurface(), Surface::prePrompt(K::InputMonitoring));
}

TEST_F(PermissionCoordinatorTest, ARefusalLeadsToGuidanceAndClosedGuidanceIsNotReasked)
{
    // Marking the kind as explained skips the pre-prompt, so the request reaches the requester
    // directly and answer() has something to resolve.
    prePrompts.markPrePromptShown(K::Calendar);
    int runs = 0;
    coordinator.requestIfNeeded(K::Calendar, counting(runs));
    // The checker is changed along with the answer, so that later reads agree with what the system
    // said.
    checker.states[K::Calendar] = S::Denied;
    requester.answer(S::Denied);
    EXPECT_EQ(coordinator.currentSurface(), Surface::deniedGuidance(K::Calendar));
    coordinator.dismissSurface(); // Done, still refused
    EXPECT_FALSE(coordinator.currentSurface());

    const int readsBefore = checker.reads;
    // Guidance the person has closed stays closed on this path, at the cost of exactly one checker
    // read. The plain requestIfNeeded() below brings the same guidance back.
    coordinator.requestWithoutReasking(K::Calendar);
    EXPECT_FALSE(coordinator.currentSurface());
    EXPECT_EQ(checker.reads, readsBefore + 1);
    coordinator.requestIfNeeded(K::Calendar);
    EXPECT_EQ(coordinator.currentSurface(), Surface::deniedGuidance(K::Calendar));
    EXPECT_EQ(runs, 0);
}

// A time-out drops the continuation and frees the queue, but it does not cancel the system's own
// request. The grant that comes later still updates the snapshot and is announced, without running
// the continuation or disturbing the calendar surface now showing.
TEST_F(PermissionCoordinatorTest, ATimeoutEndsTheRequestAndALateGrantRunsNoContinuation)
{
    prePrompts.markPrePromptShown(K::Microphone);
    int runs = 0;
    coordinator.requestIfNeeded(K::Microphone, counting(runs));
    coordinator.requestIfNeeded(K::Calendar);
    ASSERT_EQ(timeouts.scheduled.size(), 1u);
    // The first member of the pair is the delay in seconds that the coordinator asked the
    // scheduler for.
    EXPECT_EQ(timeouts.scheduled[0].first, 45);
    timeouts.fire(0);
    EXPECT_FALSE(coordinator.isAwaitingSystemResponse());
    EXPECT_EQ(coordinator.currentSurface(), Surface::prePrompt(K::Calendar)); // the queue moved on

    requester.answer(S::Granted);
    EXPECT_EQ(coordinator.snapshotState(K::Microphone), S::Granted);
    EXPECT_EQ(landed, QList<K>{K::Microphone});
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(coordinator.currentSurface(), Surface::prePrompt(K::Calendar));
}

TEST_F(PermissionCoordinatorTest, ALateAnswerCannotResolveALaterRequest)
{
    prePrompts.markPrePromptShown(K::Microphone);
    coordinator.requestIfNeeded(K::Microphone);
    timeouts.fire(0);
    int runs = 0;
    coordinator.requestIfNeeded(K::Microphone, counting(runs));
    // The timed-out request's completion is still held by the double, so two answers are
    // outstanding for one kind, and answer() releases the older one first.
    ASSERT_EQ(requester.pending.size(), 2u);
    requester.answer(S::Denied); // the first request's answer
    // The stale refusal neither ends the second request nor shows guidance. Without telling the
    // two requests apart, Denied would have resolved the wrong one and runs would stay 0.
    EXPECT_TRUE(coordinator.isAwaitingSystemResponse());
    EXPECT_FALSE(coordinator.currentSurface());
    requester.answer(S::Granted);
    EXPECT_EQ(runs, 1);
}

TEST_F(PermissionCoordinatorTest, AGrantPendingRelaunchAsksForARestart)
{
    prePrompts.markPrePromptShown(K::ScreenRecording);
    coordinator.requestIfNeeded(K::ScreenRecording);
    requester.answer(S::GrantedPendingRelaunch);
    EXPECT_EQ(coordinator.currentSurface(), Surface::relaunchNeeded(K::ScreenRecording));
}

TEST_F(PermissionCoordinatorTest, ClosingTheSurfaceDuringARequestOnlyAdvancesTheQueue)
{
    int runs = 0;
    coordinator.requestIfNeeded(K::Microphone, counting(runs));
    coordinator.continueFromPrePrompt();
    coordinator.requestIfNeeded(K::Calendar);
    // Closing the surface does not end the system request, which is still awaited. Its refusal
    // then leads on to calendar instead of opening guidance for a surface the person has already
    // closed.
    coordinator.dismissSurface();
    EXPECT_TRUE(coordinator.isAwaitingSystemResponse());
    requester.answer(S::Denied);
    EXPECT_EQ(coordinator.currentSurface(), Surface::prePrompt(K::Calendar)); // no guidance for microphone
    EXPECT_EQ(runs, 0);
}

TEST_F(PermissionCoordinatorTest, AStaleAccessibilityGrantShowsTheStaleSurfaceUntilRecheckFindsIt)
{
    MemoryGrantMemory memory;
    memory.trusted = true;
    coordinator.accessibilityGrantMemory = &memory;
    // Compares the remembered trust with what is read now: trusted before and NotDetermined today
    // makes the entry stale.
    coordinator.observeGrantHistoryAtLaunch();
    EXPECT_TRUE(coordinator.isEntryStale(K::Accessibility));

    int runs = 0;
    coordinator.requestIfNeeded(K::Accessibility, counting(runs));
    EXPECT_EQ(coordinator.currentSurface(), Surface::staleGrant(K::Accessibility));
    // A refresh that still reads NotDetermined leaves the surface up; the one after the state
    // turns Granted closes it, clears the stale mark and announces the grant.
    coordinator.refreshSnapshot(); // still not granted
    EXPECT_EQ(coordinator.currentSurface(), Surface::staleGrant(K::Accessibility));

    checker.states[K::Accessibility] = S::Granted;
    coordinator.refreshSnapshot();
    EXPECT_FALSE(coordinator.currentSurface());
    EXPECT_FALSE(coordinator.isEntryStale(K::Accessibility));
    EXPECT_EQ(landed, QList<K>{K::Accessibility});
    EXPECT_EQ(runs, 0); // dropped when the stale surface showed
}

// No launch observation is needed here: one refresh that reads Granted writes the memory, and the
// next, reading NotDetermined, already finds the entry stale.
TEST_F(PermissionCoordinatorTest, AGrantReadAnywhereIsRemembered)
{
    MemoryGrantMemory memory;
    coordinator.accessibilityGrantMemory = &memory;
    checker.states[K::Accessibility] = S::Granted;
    coordinator.refreshSnapshot();
    EXPECT_TRUE(memory.trusted);
    checker.states[K::Accessibility] = S::NotDetermined;
    coordinator.refreshSnapshot();
    EXPECT_TRUE(coordinator.isEntryStale(K::Accessibility));
}

// Both calendar requests reach the gesture hook, so it counts 2, yet neither shows a surface while
// the welcome is due. A granted microphone is let through because it has nothing to ask.
TEST_F(PermissionCoordinatorTest, WhileTheWelcomeIsDueRequestsWaitAndCompletingReleasesThem)
{
    onboarding.completed = false;
    int gestures = 0;
    coordinator.onGestureDuringWelcome = [&] { ++gestures; };
    coordinator.requestIfNeeded(K::Calendar);
    coordinator.requestIfNeeded(K::Calendar);
    EXPECT_EQ(gestures, 2);
    EXPECT_FALSE(coordinator.currentSurface());
    checker.states[K::Microphone] = S::Granted;
    int runs = 0;
    coordinator.requestIfNeeded(K::Microphone, counting(runs)); // a granted kind proceeds
    EXPECT_EQ(runs, 1);

    coordinator.completeWelcome();
    EXPECT_EQ(coordinator.currentSurface(), Surface::prePrompt(K::Calendar));
}

// The welcome survives one dismissal and is given up at the second, which is also when the waiting
// calendar request is released. A third call is not counted, so the store stays at 2.
TEST_F(PermissionCoordinatorTest, DismissingTheWelcomeForGoodReleasesTheWaitingRequests)
{
    onboarding.completed = false;
    coordinator.requestIfNeeded(K::Calendar);
    coordinator.dismissWelcome();
    EXPECT_TRUE(coordinator.shouldShowWelcome());
    EXPECT_FALSE(coordinator.currentSurface()); // still due: the request keeps waiting
    coordinator.dismissWelcome();
    EXPECT_FALSE(coordinator.shouldShowWelcome());
    EXPECT_EQ(coordinator.currentSurface(), Surface::prePrompt(K::Calendar));
    coordinator.dismissWelcome();
    EXPECT_EQ(onboarding.dismissals, 2);
}

TEST_F(PermissionCoordinatorTest, TheRelaunchMarkBringsTheWelcomeBackOnce)
{
    onboarding.completed = false;
    // Two dismissals already hide the welcome, so it can be due below only through the relaunch
    // mark.
    onboarding.dismissals = 2;
    EXPECT_FALSE(coordinator.consumeRelaunchForGrant()); // no flag set
    MemoryRelaunchFlag flag;
    coordinator.relaunchFlag = &flag;
    coordinator.markRelaunchForGrant();
    EXPECT_TRUE(coordinator.shouldShowWelcome());
    // Consuming reports the mark and clears it together. The second call therefore returns false,
    // and the two dismissals hide the welcome again.
    EXPECT_TRUE(coordinator.consumeRelaunchForGrant());
    EXPECT_FALSE(coordinator.consumeRelaunchForGrant());
    EXPECT_FALSE(coordinator.shouldShowWelcome());
}

// A granted kind answers within the call and is not marked as explained. For calendar the mark is
// set without a surface, since the request goes straight to the system, and the refusal reaches
// the callback and the snapshot but opens no guidance.
TEST_F(PermissionCoordinatorTest, RequestFromWelcomeSkipsTheQueueAndExplainsNothing)
{
    checker.states[K::Microphone] = S::Granted;
    std::optional<S> answered;
    coordinator.requestFromWelcome(K::Microphone, [&](S state) { answered = state; });
    EXPECT_EQ(answered, S::Granted);
    EXPECT_FALSE(prePrompts.hasShownPrePrompt(K::Microphone));

    coordinator.requestFromWelcome(K::Calendar, [&](S state) { answered = state; });
    EXPECT_TRUE(prePrompts.hasShownPrePrompt(K::Calendar));
    requester.answer(S::Denied);
    EXPECT_EQ(answered, S::Denied);
    EXPECT_EQ(coordinator.snapshotState(K::Calendar), S::Denied);
    EXPECT_FALSE(coordinator.currentSurface());
}

TEST_F(PermissionCoordinatorTest, ARequestMadeWhileAGrantLandsWaitsForTheNextAdvance)
{
    checker.states[K::Microphone] = S::Granted;
    // Replaces the fixture's hook, so landed stays empty here. The request is made from inside the
    // coordinator's own grant handling, which tests that it copes with being re-entered.
    coordinator.onGrantLanded = [this](K) { coordinator.requestIfNeeded(K::Calendar); };
    coordinator.requestIfNeeded(K::Microphone);
    // The calendar request was queued while the grant landed, then taken by
    // the advance that follows the granted continuation.
    EXPECT_EQ(coordinator.currentSurface(), Surface::prePrompt(K::Calendar));
}

// Quitting while the dialog asks: the dialog answers as it closes, and
// neither that answer, nor its time-out, nor a later request, moves the queue
// on: nothing more is asked or recorded as explained.
TEST_F(PermissionCoordinatorTest, AfterShutDownNoRequestGoesOnAndNothingIsWritten)
{
    // Lets the microphone request go straight to the requester, with calendar queued behind it, so
    // that shutdown meets both an open request and a waiting one.
    prePrompts.markPrePromptShown(K::Microphone);
    int runs = 0;
    coordinator.requestIfNeeded(K::Microphone, counting(runs));
    coordinator.requestIfNeeded(K::Calendar, counting(runs));
    ASSERT_EQ(requester.requests, QList<K>{K::Microphone});

    coordinator.shutDown();
    // Tries the ways the queue could move one after another: the late answer, its time-out, a new
    // request, a refresh and a dismissal.
    requester.answer(S::Granted);
    timeouts.fire(0);
    coordinator.requestIfNeeded(K::InputMonitoring);
    coordinator.refreshSnapshot();
    coordinator.dismissSurface();

    EXPECT_EQ(requester.requests, QList<K>{K::Microphone});
    // A kind is marked when its pre-prompt appears, so an unmarked calendar shows that the queue
    // did not advance.
    EXPECT_FALSE(prePrompts.hasShownPrePrompt(K::Calendar));
    EXPECT_FALSE(prePrompts.hasShownPrePrompt(K::InputMonitoring));
    EXPECT_FALSE(coordinator.currentSurface());
    EXPECT_EQ(runs, 0);
}

TEST_F(PermissionCoordinatorTest, ObserversHearRealChangesOnly)
{
    int changes = 0;
    const auto subscription = coordinator.changed.connect([&] { ++changes; });
    coordinator.requestIfNeeded(K::Microphone);
    EXPECT_EQ(changes, 1);
    // Repeating the request for the kind on show changes no visible state, so the count stays at 1
    // until the dismissal makes it 2.
    coordinator.requestIfNeeded(K::Microphone);
    EXPECT_EQ(changes, 1);
    coordinator.dismissSurface();
    EXPECT_EQ(changes, 2);
}

TEST_F(PermissionCoordinatorTest, DismissingWithNothingShowingOnlyAdvances)
{
    coordinator.dismissSurface();
    EXPECT_FALSE(coordinator.currentSurface());
    EXPECT_TRUE(requester.requests.isEmpty());
}

} // namespace
