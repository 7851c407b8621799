/*
 * Drives the router with fake transports and a hand-run main queue, so the steps of a key's path
 * can be looked at one by one. An event enters through a transport's send(), the claims decide at
 * once whether it is swallowed, and the handlers run later, when the queue is pumped. The router
 * remembers which keys it swallowed, because the key-up must get the same answer; the key-up
 * itself, an interrupt and the last unsubscribe clear that memory. Other cases cover suspension, a
 * recorder's mark on past presses, the move from fallback to active transport, and threads.
 */
#include "FerrickCore/HotkeyRouter.h"

#include "Platform/fake/FakeHotkeyTransport.h"
#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"

#include <gtest/gtest.h>

#include <thread>

using namespace ferrick::core;
using ferrick::platform::FakeHotkeyTransport;
using ferrick::platform::ManualClock;
using ferrick::platform::ManualMainQueue;
using Kind = HotkeyKeyEvent::Kind;

namespace {

constexpr std::uint16_t keyV = 9;
constexpr std::uint16_t keyN = 45;
constexpr std::uint16_t keyShift = 56;
const ModifierFlags shiftCommand = ModifierFlags::shift | ModifierFlags::command;

HotkeyKeyEvent down(std::uint16_t key, ModifierFlags mods = shiftCommand, bool repeat = false)
{
    return {Kind::KeyDown, key, mods, repeat};
}
HotkeyKeyEvent up(std::uint16_t key, ModifierFlags mods = shiftCommand)
{
    return {Kind::KeyUp, key, mods, false};
}
/// A press of `key` made at the display server's time `time`.
HotkeyKeyEvent downAt(std::uint16_t key, std::uint32_t time)
{
    return {Kind::KeyDown, key, shiftCommand, false, time};
}

// The queue is built on the clock and the router on the queue, so the members must stay in this
// order. The transports belong to the router; `tap` and `monitors` only point at them and are good
// for as long as the router lives.
class HotkeyRouterTest : public ::testing::Test
{
protected:
    struct Subscriber {
        HotkeyRouter::Token token;
        std::vector<HotkeyKeyEvent> received;
        int interruptions = 0;
    };

    HotkeyRouterTest()
    {
        auto active = std::make_unique<FakeHotkeyTransport>();
        auto fallback = std::make_unique<FakeHotkeyTransport>();
        tap = active.get();
        monitors = fallback.get();
        router = std::make_unique<HotkeyRouter>(std::move(active), std::move(fallback), queue);
    }

    /// A subscriber that claims key-downs of `key` (any modifiers).
    Subscriber &subscribe(std::uint16_t key)
    {
        // Held by unique_ptr so that its address stays put while `subscribers` grows; the handlers
        // below keep the raw pointer.
        auto sub = std::make_unique<Subscriber>();
        Subscriber *raw = sub.get();
        // The claim says yes to key-downs alone, yet the handler stores whatever the router
        // delivers. That is how the tests see key-ups and modifier changes that nobody claimed.
        raw->token = router->subscribe(
            [key](const HotkeyKeyEvent &e) { return e.kind == Kind::KeyDown && e.keyCode == key; },
            {HotkeyChord{key, shiftCommand}},
            [raw](const HotkeyKeyEvent &e) { raw->received.push_back(e); },
            [raw] { ++raw->interruptions; });
        subscribers.push_back(std::move(sub));
        return *raw;
    }

    HotkeyDisposition send(const HotkeyKeyEvent &event)
    {
        // The answer is empty when the tap is not running. The test then fails but goes on with
        // PassThrough instead of reading an empty optional.
        auto answer = tap->send(event);
        EXPECT_TRUE(answer.has_value()) << "the tap is not running";
        return answer.value_or(HotkeyDisposition::PassThrough);
    }

    ManualClock clock;
    ManualMainQueue queue{clock};
    FakeHotkeyTransport *tap = nullptr;
    FakeHotkeyTransport *monitors = nullptr;
    std::unique_ptr<HotkeyRouter> router;
    std::vector<std::unique_ptr<Subscriber>> subscribers;
};

TEST_F(HotkeyRouterTest, ClaimedKeyDownIsSwallowedForItsClaimerAndKeyUpReachesEveryone)
{
    auto &clipboard = subscribe(keyV);
    auto &notes = subscribe(keyN);
    EXPECT_TRUE(router->isExclusive());
    EXPECT_FALSE(monitors->isRunning());

    EXPECT_EQ(send(down(keyV)), HotkeyDisposition::Swallow);
    // Deliveries are asynchronous: nothing arrives before the main queue runs.
    EXPECT_TRUE(clipboard.received.empty());
    queue.runPending();
    EXPECT_EQ(clipboard.received, std::vector{down(keyV)});
    EXPECT_TRUE(notes.received.empty());

    // No claim accepts a key-up. It is swallowed because its key-down was, and it goes to `notes`
    // too, which never got the key-down.
    EXPECT_EQ(send(up(keyV)), HotkeyDisposition::Swallow);
    queue.runPending();
    EXPECT_EQ(clipboard.received.back(), up(keyV));
    EXPECT_EQ(notes.received, std::vector{up(keyV)});
}

TEST_F(HotkeyRouterTest, UnclaimedKeyPassesAndNobodyHearsOfItOrItsKeyUp)
{
    auto &clipboard = subscribe(keyV);
    EXPECT_EQ(send(down(12)), HotkeyDisposition::PassThrough);
    EXPECT_EQ(send(up(12)), HotkeyDisposition::PassThrough);
    queue.runPending();
    EXPECT_TRUE(clipboard.received.empty());
}

TEST_F(HotkeyRouterTest, HeldChordIsDeliveredOnceAndItsRepeatsStaySwallowed)
{
    auto &clipboard = subscribe(keyV);
    EXPECT_EQ(send(down(keyV)), HotkeyDisposition::Swallow);
    // Repeats are swallowed like the first press, or the application in front would receive them,
    // but they are not delivered: five events go in and two come out.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(send(down(keyV, shiftCommand, true)), HotkeyDisposition::Swallow);
    EXPECT_EQ(send(up(keyV)), HotkeyDisposition::Swallow);
    queue.runPending();
    EXPECT_EQ(clipboard.received, (std::vector{down(keyV), up(keyV)}));
}

TEST_F(HotkeyRouterTest, SuspensionLetsClaimedKeysPassButStillDeliversThem)
{
    auto &clipboard = subscribe(keyV);
    // Suspensions are counted: two suspends and one resume leave a count of one, so keys still
    // pass.
    router->suspendSwallowing();
    router->suspendSwallowing();
    router->resumeSwallowing();
    EXPECT_TRUE(router->isSwallowingSuspended());

    EXPECT_EQ(send(down(keyV)), HotkeyDisposition::PassThrough);
    EXPECT_EQ(send(up(keyV)), HotkeyDisposition::PassThrough);
    queue.runPending();
    EXPECT_EQ(clipboard.received, std::vector{down(keyV)}) << "the key-up of a key that passed is not delivered";

    // The first resume ends the last suspension. The second must not take the count below zero, or
    // the single suspend that follows would only bring it back to zero and keys would still be
    // swallowed.
    router->resumeSwallowing();
    router->resumeSwallowing(); // unmatched: stays at 0
    EXPECT_FALSE(router->isSwallowingSuspended());
    EXPECT_EQ(send(down(keyV)), HotkeyDisposition::Swallow);
    router->suspendSwallowing();
    EXPECT_TRUE(router->isSwallowingSuspended()) << "one suspend after an unmatched resume suspends again";
}

// A recorder's press that a transport routes only after the recorded chord
// became a shortcut, and the presses just before it, pass unseen; presses made
// after it, and presses with no time, act.
TEST_F(HotkeyRouterTest, PressesARecorderTookReachNoClaimHoweverLateTheyAreRouted)
{
    auto &clipboard = subscribe(keyV);
    const std::uint32_t recorded = 50'000;
    router->skipPressesUpTo(recorded);
    struct Press {
        const char *name;
        std::uint32_t time;
        bool acts;
    };
    // The third row sits exactly on the edge, so the reach includes its end. A time of 0 means
    // unknown and must not be compared with the mark.
    const Press presses[] = {
        {"the recorded press", recorded, false},
        {"a press just before it", recorded - 40, false},
        {"a press as far back as the mark reaches", recorded - HotkeyRouter::recordedPressReach, false},
        {"a press after it", recorded + 1, true},
        {"a press whose time is unknown", 0, true},
    };
    for (const Press &press : presses) {
        clipboard.received.clear();
        EXPECT_EQ(send(downAt(keyV, press.time)),
                  press.acts ? HotkeyDisposition::Swallow : HotkeyDisposition::PassThrough)
            << press.name;
        // Ends the press, so the next row starts with no key held. After a press that passed, this
        // key-up is not delivered either, and `received` stays empty.
        send(up(keyV));
        queue.runPending();
        EXPECT_EQ(clipboard.received.empty(), !press.acts) << press.name;
    }
}

TEST_F(HotkeyRouterTest, ARecordersMarkHoldsAcrossTheServerClocksWrapAndLapsesLongAfter)
{
    auto &clipboard = subscribe(keyV);
    // Made 16 ms before a mark set 5 ms after the server's clock wrapped round.
    router->skipPressesUpTo(5);
    // The time is 11 below the wrap, and 5 minus it gives 16 in unsigned 32-bit arithmetic, so it
    // counts as just before the mark. A plain comparison would put it far after.
    EXPECT_EQ(send(downAt(keyV, 0xFFFF'FFF5)), HotkeyDisposition::PassThrough);
    send(up(keyV));

    // Once a press long after the mark is routed, the mark is gone: the
    // server's clock coming round to it again 49.7 days later catches nothing.
    EXPECT_EQ(send(downAt(keyV, 5 + HotkeyRouter::recordedPressReach + 1)), HotkeyDisposition::Swallow);
    send(up(keyV));
    // Time 4 is one below the old mark of 5, so this press would pass unseen if the mark were
    // still set.
    EXPECT_EQ(send(downAt(keyV, 4)), HotkeyDisposition::Swallow);
    send(up(keyV));
    queue.runPending();
    EXPECT_EQ(clipboard.received.size(), 4u) << "two presses and their key-ups";
}

TEST_F(HotkeyRouterTest, TwoClaimersBothReceiveInSubscriptionOrder)
{
    std::vector<std::string> order;
    auto claimV = [](const HotkeyKeyEvent &e) { return e.kind == Kind::KeyDown && e.keyCode == keyV; };
    router->subscribe(claimV, {}, [&](const HotkeyKeyEvent &) { order.push_back("first"); });
    router->subscribe(claimV, {}, [&](const HotkeyKeyEvent &) { order.push_back("second"); });

    EXPECT_EQ(send(down(keyV)), HotkeyDisposition::Swallow);
    queue.runPending();
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(send(up(keyV)), HotkeyDisposition::Swallow);
    EXPECT_EQ(send(up(keyV)), HotkeyDisposition::PassThrough) << "swallowed once, so forgotten after one key-up";
}

TEST_F(HotkeyRouterTest, ModifierChangesReachEveryoneAndAreNeverSwallowed)
{
    auto &clipboard = subscribe(keyV);
    auto &notes = subscribe(keyN);
    // No claim accepts this event, as the fixture claims key-downs only; it is delivered because
    // of its kind.
    const HotkeyKeyEvent shiftDown{Kind::FlagsChanged, keyShift, ModifierFlags::shift, false};
    EXPECT_EQ(send(shiftDown), HotkeyDisposition::PassThrough);
    queue.runPending();
    EXPECT_EQ(clipboard.received, std::vector{shiftDown});
    EXPECT_EQ(notes.received, std::vector{shiftDown});
}

TEST_F(HotkeyRouterTest, InterruptReachesEveryoneAndForgetsSwallowedKeys)
{
    auto &clipboard = subscribe(keyV);
    auto &notes = subscribe(keyN);
    send(down(keyV));
    // The key-down is already queued and still arrives. What the interrupt drops is the memory
    // that V was swallowed, so the later key-up passes and is not delivered.
    tap->interrupt();
    queue.runPending();
    EXPECT_EQ(clipboard.interruptions, 1);
    EXPECT_EQ(notes.interruptions, 1);

    EXPECT_EQ(send(up(keyV)), HotkeyDisposition::PassThrough);
    queue.runPending();
    EXPECT_EQ(clipboard.received, std::vector{down(keyV)});
}

TEST_F(HotkeyRouterTest, UnsubscribingBeforeDeliverySkipsTheSubscriber)
{
    auto &clipboard = subscribe(keyV);
    auto &other = subscribe(keyN);
    send(down(keyV));
    // The press is swallowed and queued by now, so whether the subscriber is still there has to be
    // checked at delivery, not only at routing.
    router->unsubscribe(clipboard.token);
    queue.runPending();
    EXPECT_TRUE(clipboard.received.empty());
    EXPECT_TRUE(tap->isRunning()) << "another subscriber is still there";
    (void)other;
}

TEST_F(HotkeyRouterTest, HandlerMayUnsubscribeItselfAndOthersDuringDelivery)
{
    std::vector<std::string> calls;
    // Declared before the handlers, which capture them by reference. `first` is filled in when
    // subscribe() returns, and the handler that reads it runs only once the queue is pumped.
    HotkeyRouter::Token first, second;
    auto claimAll = [](const HotkeyKeyEvent &) { return true; };
    first = router->subscribe(claimAll, {}, [&](const HotkeyKeyEvent &) {
        calls.push_back("first");
        // Both leave while the first handler runs: its own function must stay
        // alive until it returns, and the second must not be called.
        router->unsubscribe(first);
        router->unsubscribe(second);
        calls.push_back("first still running");
    });
    second = router->subscribe(claimAll, {}, [&](const HotkeyKeyEvent &) { calls.push_back("second"); });

    send(down(keyV));
    queue.runPending();
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "first still running"}));
    EXPECT_FALSE(tap->isRunning()) << "the last unsubscribe stops the transport, even inside a delivery";
}

TEST_F(HotkeyRouterTest, LastUnsubscribeStopsAndForgetsAndNextSubscribeStartsAfresh)
{
    auto &clipboard = subscribe(keyV);
    send(down(keyV));
    router->unsubscribe(clipboard.token);
    router->unsubscribe(clipboard.token); // no longer subscribed: nothing
    EXPECT_FALSE(tap->isRunning());
    EXPECT_EQ(tap->stopCount(), 1);
    EXPECT_FALSE(router->isExclusive());

    auto &again = subscribe(keyN);
    EXPECT_TRUE(tap->isRunning());
    EXPECT_EQ(tap->startCount(), 2);
    EXPECT_EQ(send(up(keyV)), HotkeyDisposition::PassThrough) << "the swallowed key was forgotten";
    (void)again;
}

TEST_F(HotkeyRouterTest, LaterSubscribersDoNotStartAnything)
{
    subscribe(keyV);
    subscribe(keyN);
    EXPECT_EQ(tap->startCount(), 1);
    EXPECT_EQ(monitors->startCount(), 0);
}

TEST_F(HotkeyRouterTest, FallbackRunsUntilTheActiveTransportCanStart)
{
    // Must come before the first subscribe, which is when the router tries to start the tap.
    tap->setCanStart(false);
    auto &clipboard = subscribe(keyV);
    EXPECT_FALSE(router->isExclusive());
    EXPECT_TRUE(router->isFallbackRunning());
    EXPECT_TRUE(monitors->isRunning());

    // Still untrusted: routed through the fallback (it can swallow only in our windows).
    EXPECT_EQ(monitors->send(down(keyV)), HotkeyDisposition::Swallow);
    EXPECT_EQ(monitors->send(up(keyV)), HotkeyDisposition::Swallow);
    EXPECT_FALSE(router->isExclusive());

    // Trust granted: the next event upgrades to the active transport and is routed once.
    tap->setCanStart(true);
    EXPECT_EQ(monitors->send(down(keyV)), HotkeyDisposition::Swallow);
    EXPECT_TRUE(router->isExclusive());
    EXPECT_FALSE(router->isFallbackRunning());
    EXPECT_FALSE(monitors->isRunning());
    // The key went down through the fallback and comes up through the tap. It is swallowed all the
    // same, so the memory of swallowed keys has to outlast the change of transport.
    EXPECT_EQ(send(up(keyV)), HotkeyDisposition::Swallow);
    queue.runPending();
    EXPECT_EQ(clipboard.received, (std::vector{down(keyV), up(keyV), down(keyV), up(keyV)}));
}

// During the switch the same key event can come from both transports, or from just one. Three such
// overlaps are played, and each must end in the same three deliveries: shift change, press,
// release.
TEST_F(HotkeyRouterTest, UpgradeRoutesTheKeysTheFallbackStillHeldOnceEachAndInOrder)
{
    // Shift+N through the fallback: the shift change starts the upgrade while
    // the fallback has already seen N go down but not handed it on.
    const HotkeyKeyEvent shiftDown{Kind::FlagsChanged, keyShift, ModifierFlags::shift, false};
    const HotkeyKeyEvent press = down(keyN, ModifierFlags::shift);
    const HotkeyKeyEvent release = up(keyN, ModifierFlags::shift);
    struct Case {
        const char *name;
        // What the active transport routes while the fallback hands over, and after.
        std::vector<HotkeyKeyEvent> activeSeesDuring;
        std::vector<HotkeyKeyEvent> activeSeesAfter;
    };
    // In the first case the tap adds only the release, so the press has to come from the
    // hand-over. In the second it repeats the whole chord afterwards, and the doubles are answered
    // but not delivered again. In the third it is ahead of the hand-over, so the fallback's copy
    // of the press must add nothing.
    const Case cases[] = {
        {"the active transport started after the chord", {}, {release}},
        {"the active transport saw the chord too", {},
         {shiftDown, press, down(keyN, ModifierFlags::shift, true), release}},
        {"the active transport routed the chord before the hand-over did", {shiftDown, press}, {release}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The pass before left the tap able to start. Together with the unsubscribe at the end of
        // the loop, this makes each case begin on the fallback.
        tap->setCanStart(false);
        auto &layout = subscribe(keyN);
        ASSERT_TRUE(router->isFallbackRunning());

        tap->setCanStart(true);
        const auto expectedAnswer = [](const HotkeyKeyEvent &event) {
            return event.kind == Kind::FlagsChanged ? HotkeyDisposition::PassThrough : HotkeyDisposition::Swallow;
        };
        // Has to be in place before the shift change below, since that event sets off the
        // hand-over which brings this press out.
        monitors->queueUnhanded(press);
        monitors->setDuringHandOver([&] {
            for (const auto &event : c.activeSeesDuring)
                EXPECT_EQ(send(event), expectedAnswer(event));
        });
        EXPECT_EQ(monitors->send(shiftDown), HotkeyDisposition::PassThrough);
        EXPECT_TRUE(router->isExclusive());
        EXPECT_FALSE(monitors->isRunning());
        for (const auto &event : c.activeSeesAfter)
            EXPECT_EQ(send(event), expectedAnswer(event));
        queue.runPending();
        EXPECT_EQ(layout.received, (std::vector{shiftDown, press, release}));

        router->unsubscribe(layout.token);
        EXPECT_FALSE(tap->isRunning());
    }
}

TEST_F(HotkeyRouterTest, ActiveTransportTakesTheUnionOfTheSubscribersChords)
{
    auto &clipboard = subscribe(keyV);
    auto &notes = subscribe(keyN);
    const HotkeyChord v{keyV, shiftCommand}, n{keyN, shiftCommand};
    // The chords stand in subscription order. setChords() below replaces one subscriber's share
    // where it stands and leaves the other's alone.
    EXPECT_EQ(tap->claimedChords(), (std::vector{v, n}));

    const HotkeyChord optionV{keyV, ModifierFlags::option | ModifierFlags::command};
    router->setChords(clipboard.token, {optionV});
    EXPECT_EQ(tap->claimedChords(), (std::vector{optionV, n}));

    router->unsubscribe(notes.token);
    EXPECT_EQ(tap->claimedChords(), std::vector{optionV});
}

TEST_F(HotkeyRouterTest, ClaimsRunOnTheRoutingThreadAndDeliveriesOnTheMainThread)
{
    std::thread::id claimThread, handleThread;
    router->subscribe(
        [&](const HotkeyKeyEvent &) {
            claimThread = std::this_thread::get_id();
            return true;
        },
        {}, [&](const HotkeyKeyEvent &) { handleThread = std::this_thread::get_id(); });

    std::thread routing([&] { EXPECT_EQ(tap->send(down(keyV)), HotkeyDisposition::Swallow); });
    // The join puts the claim's write to `claimThread` before the read below, so no lock is
    // needed. The handler has not run yet: its one delivery still waits in the queue.
    routing.join();
    EXPECT_EQ(queue.pendingCount(), 1);
    queue.runPending();
    EXPECT_NE(claimThread, std::this_thread::get_id());
    EXPECT_EQ(handleThread, std::this_thread::get_id());
}

TEST_F(HotkeyRouterTest, DeliveriesQueuedWhenTheRouterIsDestroyedDoNothing)
{
    auto &clipboard = subscribe(keyV);
    send(down(keyV));
    router.reset();
    // The queued task still runs and is counted; it has to notice that the router is gone and call
    // no handler.
    EXPECT_EQ(queue.runPending(), 1);
    EXPECT_TRUE(clipboard.received.empty());
}

} // namespace
