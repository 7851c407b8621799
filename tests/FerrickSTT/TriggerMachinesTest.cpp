/*
 * Runs the trigger state machines, the monitors built on them and the Escape monitor with a fake
 * key source and a hand-moved clock. The table tests hand timestamped events straight to a machine
 * and compare the action that comes back. The fixture tests send keys through the fake transport
 * to the router and an installed monitor, whose start and stop callbacks append to a shared list
 * of strings. Callbacks may wait on the manual queue, so it has to run before a test reads what
 * they did.
 */
#include "FerrickSTT/AutomaticTriggerMachine.h"
#include "FerrickSTT/AutomaticTriggerMonitor.h"
#include "FerrickSTT/DictationEscapeMonitor.h"
#include "FerrickSTT/HoldToSpeakMachine.h"
#include "FerrickSTT/HoldToSpeakMonitor.h"
#include "FerrickSTT/TriggerShortcut.h"

#include "Platform/fake/FakeHotkeyTransport.h"
#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ferrick::stt;
using ferrick::core::HotkeyDisposition;
using ferrick::core::HotkeyKeyEvent;
using ferrick::core::HotkeyRouter;
using ferrick::core::ModifierFlags;

namespace {

constexpr std::uint16_t space = 49;
constexpr std::uint16_t letterA = 0;
const ModifierFlags option = ModifierFlags::option;
// A superset of `option`, for checking that additional modifiers neither prevent a match nor end a
// recording.
const ModifierFlags optionCommand = ModifierFlags::option | ModifierFlags::command;

// One step of a table row: the event and the action it must give.
struct AutoStep {
    AutomaticTriggerMachine::Event event;
    AutomaticTriggerMachine::Action expected;
};
struct AutoCase {
    const char *name;
    std::vector<AutoStep> steps;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// `AutoCase`; without it a failing row prints as raw bytes.
void PrintTo(const AutoCase &c, std::ostream *os)
{
    *os << c.name;
}

using A = AutomaticTriggerMachine;
// The defaults are the shortcut itself, so a row spells out only what differs. Times are in
// seconds, and the event takes them last, after key and modifiers.
A::Event down(double at, ModifierFlags mods = option, std::uint16_t key = space)
{
    return A::KeyDown {key, mods, at};
}
A::Event up(double at, std::uint16_t key = space)
{
    return A::KeyUp {key, at};
}
// `mods` is the whole set still held after the change, not the key that moved: `{}` means that
// everything was released.
A::Event flags(double at, ModifierFlags mods)
{
    return A::FlagsChanged {mods, at};
}

class AutomaticTriggerMachineTable : public testing::TestWithParam<AutoCase>
{
};

} // namespace

TEST_P(AutomaticTriggerMachineTable, GivesTheActionOfEachEvent)
{
    // One machine serves the whole row, so each expected action depends on the steps before it.
    AutomaticTriggerMachine machine(space, option);
    int step = 0;
    for (const AutoStep &s : GetParam().steps)
        EXPECT_EQ(machine.handle(s.event), s.expected) << "step " << step++;
}

// Times count from the press that started: released 0.2 s later, the recording latches and runs
// until the next press; released 0.3 s later, it was a hold and stops at once. Losing the modifier
// counts as the release too: at 10.1 it latches, at 10.5 it stops, and the key-up that follows
// gives nothing. The row name becomes part of the test name, so it must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Rows, AutomaticTriggerMachineTable,
    testing::Values(
        AutoCase {"TapLatchesAndTheNextPressStops",
                  {{down(10.00), A::Action::Start},
                   {up(10.20), A::Action::None},
                   {down(12.00), A::Action::Stop},
                   {up(12.10), A::Action::None}}},
        AutoCase {"ReleaseExactlyAtTheThresholdIsAHold",
                  {{down(10.0), A::Action::Start}, {up(10.3), A::Action::Stop}}},
        AutoCase {"ModifierReleasedFirstStopsAndTheKeyUpDoesNothing",
                  {{down(10.0), A::Action::Start}, {flags(10.5, {}), A::Action::Stop}, {up(10.6), A::Action::None}}},
        AutoCase {"ModifierReleasedEarlyLatches",
                  {{down(10.0), A::Action::Start}, {flags(10.1, {}), A::Action::None}, {up(10.15), A::Action::None},
                   {down(11.0), A::Action::Stop}}},
        AutoCase {"ExtraModifiersMatchAndAutoRepeatDoesNothing",
                  {{down(10.0, optionCommand), A::Action::Start},
                   {down(10.1, optionCommand), A::Action::None},
                   {down(10.2, optionCommand), A::Action::None},
                   {up(11.0), A::Action::Stop}}},
        AutoCase {"KeyWithoutTheModifierNeverStarts", {{down(10.0, {}), A::Action::None}, {up(10.1), A::Action::None}}},
        AutoCase {"ChordHeldAcrossTheStartIsIgnoredUntilPressedAgain",
                  {{up(5.0), A::Action::None}, {flags(5.1, {}), A::Action::None}, {down(6.0), A::Action::Start}}},
        AutoCase {"OtherKeysDoNotStopALatchedRecording",
                  {{down(1.0), A::Action::Start}, {up(1.1), A::Action::None}, {down(2.0, option, letterA), A::Action::None},
                   {up(2.1, letterA), A::Action::None}, {flags(2.2, {}), A::Action::None}, {down(3.0), A::Action::Stop}}}),
    [](const testing::TestParamInfo<AutoCase> &info) { return info.param.name; });

// Unlike the automatic machine, this one takes no times: a release stops the recording however
// short the hold was.
TEST(HoldToSpeakMachine, RecordsWhileHeld)
{
    using H = HoldToSpeakMachine;
    H machine(space, option);
    EXPECT_EQ(machine.handle(H::KeyDown {space, {}}), H::Action::None) << "the modifier is missing";
    EXPECT_EQ(machine.handle(H::KeyUp {space}), H::Action::None) << "a release of a chord held before does nothing";
    EXPECT_EQ(machine.handle(H::KeyDown {space, optionCommand}), H::Action::Start);
    EXPECT_EQ(machine.handle(H::KeyDown {space, optionCommand}), H::Action::None) << "auto-repeat";
    EXPECT_EQ(machine.handle(H::KeyUp {letterA}), H::Action::None);
    // Option is still among the flags, so the hold goes on.
    EXPECT_EQ(machine.handle(H::FlagsChanged {optionCommand}), H::Action::None);
    EXPECT_EQ(machine.handle(H::KeyUp {space}), H::Action::Stop);

    EXPECT_EQ(machine.handle(H::KeyDown {space, option}), H::Action::Start);
    // Command alone lacks the required Option, which ends the hold although Space is still down.
    // The key-up after it must not give a second Stop.
    EXPECT_EQ(machine.handle(H::FlagsChanged {ModifierFlags::command}), H::Action::Stop);
    EXPECT_EQ(machine.handle(H::KeyUp {space}), H::Action::None);
    EXPECT_EQ(machine.reset(), H::Action::None);
}

TEST(TriggerShortcut, ExtraFlagsMatchButAFlagOutsideTheFourNeverDoes)
{
    // The first argument is what the shortcut requires, the second what is held; Caps Lock on top
    // does no harm.
    EXPECT_TRUE(TriggerShortcut::modifiersMatch(option, optionCommand | ModifierFlags::capsLock));
    EXPECT_FALSE(TriggerShortcut::modifiersMatch(optionCommand, option));
    // Both sides are equal here and still don't match, because the required set itself holds a
    // flag outside the four.
    EXPECT_FALSE(TriggerShortcut::modifiersMatch(option | ModifierFlags::function, option | ModifierFlags::function));
    const auto chords = TriggerShortcut::acceptedChords(space, option);
    // Three optional modifiers, each present or absent, give 2 x 2 x 2 = 8 chords.
    EXPECT_EQ(chords.size(), 8u) << "Option with any of Shift, Control, Command";
    for (const auto &chord : chords)
        EXPECT_TRUE(chord.modifiers.contains(option));
}

namespace {

class TriggerMonitorTest : public testing::Test
{
protected:
    TriggerMonitorTest()
    {
        auto transport = std::make_unique<ferrick::platform::FakeHotkeyTransport>();
        // Taken before the move: the router then owns the transport, and `tap` stays valid only as
        // long as the router lives.
        tap = transport.get();
        router = std::make_unique<HotkeyRouter>(std::move(transport), nullptr, queue);
    }

    // Runs the queue before returning, so callbacks posted by this event are already in `events`.
    // If the transport gives no answer, that counts as PassThrough.
    HotkeyDisposition send(HotkeyKeyEvent::Kind kind, std::uint16_t key, ModifierFlags mods, bool repeat = false)
    {
        auto answer = tap->send({kind, key, mods, repeat}).value_or(HotkeyDisposition::PassThrough);
        queue.runPending();
        return answer;
    }

    std::unique_ptr<AutomaticTriggerMonitor> automatic()
    {
        // The probes read the fixture's members at the moment of the call, so a test can change
        // them after the monitor is built. The monitor must not outlive the fixture.
        AutomaticTriggerMonitor::Probes probes {[this] { return secureInput; }, [this] { return frontmost; },
                                                [this] { return clock.now(); }};
        return std::make_unique<AutomaticTriggerMonitor>(
            space, option, AutomaticTriggerMachine::defaultTapThreshold, probes, *router,
            [this] { events.push_back("start"); }, [this] { events.push_back("stop"); });
    }

    ferrick::platform::ManualClock clock;
    // Built from `clock`, which therefore has to be declared before it.
    ferrick::platform::ManualMainQueue queue {clock};
    ferrick::platform::FakeHotkeyTransport *tap = nullptr;
    std::unique_ptr<HotkeyRouter> router;
    bool secureInput = false;
    std::optional<QString> frontmost;
    std::vector<std::string> events;
};

} // namespace

TEST_F(TriggerMonitorTest, AutomaticMonitorTimesTheTapOnItsClockAndClaimsOnlyTheShortcut)
{
    auto monitor = automatic();
    monitor->install();
    // A second install must not start the transport again.
    monitor->install();
    EXPECT_EQ(tap->startCount(), 1);

    EXPECT_EQ(send(HotkeyKeyEvent::Kind::KeyDown, space, {}), HotkeyDisposition::PassThrough);
    EXPECT_EQ(send(HotkeyKeyEvent::Kind::KeyDown, space, option), HotkeyDisposition::Swallow);
    // 0.1 s is under the tap threshold, so the release below latches instead of stopping.
    clock.advance(0.1);
    send(HotkeyKeyEvent::Kind::KeyUp, space, option);
    EXPECT_TRUE(monitor->isRecording()) << "a tap latches";
    clock.advance(2);
    send(HotkeyKeyEvent::Kind::KeyDown, space, option);
    // The press before it stopped the recording; its auto-repeat must not start a new one.
    send(HotkeyKeyEvent::Kind::KeyDown, space, option, true);
    send(HotkeyKeyEvent::Kind::KeyUp, space, option);
    EXPECT_EQ(events, (std::vector<std::string> {"start", "stop"}));
}

TEST_F(TriggerMonitorTest, InterruptionAndUninstallStopARecordingOnce)
{
    auto monitor = automatic();
    monitor->install();
    tap->interrupt();
    queue.runPending();
    EXPECT_TRUE(events.empty()) << "an interruption while idle calls nothing";

    send(HotkeyKeyEvent::Kind::KeyDown, space, option);
    // The clock has not moved since the press, so this is a tap of 0 s.
    send(HotkeyKeyEvent::Kind::KeyUp, space, option); // latched
    tap->interrupt();
    queue.runPending();
    EXPECT_EQ(events, (std::vector<std::string> {"start", "stop"}));
    EXPECT_FALSE(monitor->isRecording());

    HoldToSpeakMonitor hold(space, option, {}, *router, [this] { events.push_back("hold-start"); },
                            [this] { events.push_back("hold-stop"); });
    // The recording has already ended, so this adds no second "stop"; it also frees the shortcut
    // for the hold monitor on the same router.
    monitor->uninstall();
    hold.install();
    send(HotkeyKeyEvent::Kind::KeyDown, space, option);
    EXPECT_TRUE(hold.isHeld());
    // Uninstalling during a hold stops it before the call returns: the queue is not run before the
    // check below. The second call finds nothing held.
    hold.uninstall();
    hold.uninstall();
    EXPECT_EQ(events, (std::vector<std::string> {"start", "stop", "hold-start", "hold-stop"}));
    EXPECT_EQ(send(HotkeyKeyEvent::Kind::KeyDown, space, option), HotkeyDisposition::PassThrough)
        << "nothing claims the shortcut any more";
}

TEST_F(TriggerMonitorTest, SecureInputNoticeNamesTheFrontApplication)
{
    auto monitor = automatic();
    // With secure input off there is no notice at all.
    EXPECT_EQ(monitor->secureInputNotice("Dictation"), std::nullopt);
    secureInput = true;
    frontmost = "Terminal";
    const auto likely = monitor->secureInputNotice("Dictation");
    ASSERT_TRUE(likely);
    EXPECT_TRUE(likely->contains("Terminal"));
    // With no known front application there is still a notice, only without a name.
    frontmost.reset();
    const auto unknown = monitor->secureInputNotice("Dictation");
    ASSERT_TRUE(unknown);
    EXPECT_FALSE(unknown->contains("Terminal"));
}

TEST(DictationEscapeMonitor, HearsEachEscapePressWithoutTakingIt)
{
    ferrick::platform::ManualClock clock;
    ferrick::platform::ManualMainQueue queue {clock};
    auto transport = std::make_unique<ferrick::platform::FakeHotkeyTransport>();
    auto *tap = transport.get();
    int escapes = 0;
    DictationEscapeMonitor monitor(std::move(transport), queue, [&escapes] { ++escapes; });
    ASSERT_TRUE(monitor.install());
    EXPECT_TRUE(monitor.install());
    EXPECT_EQ(tap->startCount(), 1);
    EXPECT_TRUE(tap->claimedChords().empty()) << "nothing is grabbed";

    using Kind = HotkeyKeyEvent::Kind;
    const auto esc = DictationEscapeMonitor::escapeKeyCode;
    EXPECT_EQ(tap->send({Kind::KeyDown, esc, {}, false}), HotkeyDisposition::PassThrough);
    // An auto-repeat passes through like the press but is not counted; nor are the key-up and the
    // other key below, so the total is 1.
    EXPECT_EQ(tap->send({Kind::KeyDown, esc, {}, true}), HotkeyDisposition::PassThrough);
    tap->send({Kind::KeyUp, esc, {}, false});
    tap->send({Kind::KeyDown, space, {}, false});
    queue.runPending();
    EXPECT_EQ(escapes, 1);

    // The queue is not run before the uninstall, so this press is still pending when the monitor
    // goes.
    tap->send({Kind::KeyDown, esc, {}, false});
    monitor.uninstall();
    queue.runPending();
    EXPECT_EQ(escapes, 1) << "a press seen before the uninstall is dropped";
    EXPECT_FALSE(tap->isRunning());
}
