#include "Platform/OwnKeyboardHolds.h"
#include "Platform/x11/X11HotkeyTransport.h"

#include "X11TestWindow.h"
#include "XvfbServer.h"

#include <gtest/gtest.h>

#include <QDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <condition_variable>
#include <mutex>
#include <iterator>
#include <thread>
#include <vector>

using namespace ferrick::platform;
using ferrick::core::HotkeyChord;
using ferrick::core::HotkeyDisposition;
using ferrick::core::HotkeyKeyEvent;
using ferrick::core::ModifierFlags;
using ferrick::testsupport::X11TestWindow;
using ferrick::testsupport::XvfbServer;
using Kind = HotkeyKeyEvent::Kind;

namespace {

const ModifierFlags shiftCommand = ModifierFlags::shift | ModifierFlags::command;
const HotkeyChord shiftCommandV{9, shiftCommand};
constexpr std::uint16_t macV = 9, macX = 7;

/// Collects what the transport hands its handler (on the transport's thread).
class EventLog
{
public:
    std::function<HotkeyDisposition(const HotkeyKeyEvent &)> answer = [](const HotkeyKeyEvent &) {
        return HotkeyDisposition::PassThrough;
    };

    HotkeyEventTransport::Handler handler()
    {
        return [this](const HotkeyKeyEvent &event) {
            std::lock_guard guard(m_lock);
            m_events.push_back(event);
            m_changed.notify_all();
            return answer(event);
        };
    }

    /// Waits until an event like `wanted` arrived; returns every event so far.
    std::vector<HotkeyKeyEvent> waitFor(Kind kind, std::uint16_t keyCode)
    {
        return waitUntil([&](const std::vector<HotkeyKeyEvent> &events) {
            return std::any_of(events.begin(), events.end(),
                               [&](const auto &e) { return e.kind == kind && e.keyCode == keyCode; });
        });
    }

    /// Waits until the events so far satisfy `holds` (30 s at most); returns them.
    std::vector<HotkeyKeyEvent> waitUntil(const std::function<bool(const std::vector<HotkeyKeyEvent> &)> &holds)
    {
        std::unique_lock guard(m_lock);
        m_changed.wait_for(guard, std::chrono::seconds(30), [&] { return holds(m_events); });
        return m_events;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<HotkeyKeyEvent> m_events;
};

int count(const std::vector<HotkeyKeyEvent> &events, Kind kind, std::uint16_t keyCode)
{
    return int(std::count_if(events.begin(), events.end(),
                             [&](const auto &e) { return e.kind == kind && e.keyCode == keyCode; }));
}

int entriesIn(const char *path)
{
    return int(QDir(QString::fromLatin1(path)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size());
}

class X11HotkeyTransportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ONDREL_REQUIRE_XVFB(server);
        window = std::make_unique<X11TestWindow>(server.displayName());
        ASSERT_TRUE(window->isValid());
        keyV = window->keycode("v");
        keyX = window->keycode("x");
    }

    /// Starts the transport with ⇧⌘V claimed and waits until the grab is in place.
    void startWithShiftCommandV(X11HotkeyTransport &transport)
    {
        transport.setClaimedChords({shiftCommandV});
        ASSERT_TRUE(transport.start(log.handler(), [] {}));
        ASSERT_EQ(transport.grabbedChords(), std::vector{shiftCommandV});
    }

    XvfbServer server;
    std::unique_ptr<X11TestWindow> window;
    EventLog log;
    unsigned keyV = 0, keyX = 0;
};

TEST_F(X11HotkeyTransportTest, SwallowedChordNeverReachesTheFocusedWindowButOtherKeysDo)
{
    X11HotkeyTransport transport(X11HotkeyTransport::Mode::GrabAndRecord, server.displayName());
    log.answer = [](const HotkeyKeyEvent &e) {
        return e.keyCode == macV ? HotkeyDisposition::Swallow : HotkeyDisposition::PassThrough;
    };
    startWithShiftCommandV(transport);

    ASSERT_TRUE(server.xdotool({"key", "super+shift+v"}));
    ASSERT_TRUE(server.xdotool({"key", "x"}));
    // X delivers in order: once x arrived, a v would have arrived before it.
    const auto presses = window->pressesUntil(keyX);
    ASSERT_FALSE(presses.empty()) << "the unbound key did not reach the window";
    EXPECT_EQ(std::count(presses.begin(), presses.end(), keyV), 0) << "the swallowed chord reached the window";

    const auto events = log.waitFor(Kind::KeyUp, macX);
    EXPECT_EQ(count(events, Kind::KeyDown, macV), 1) << "the grabbed press is routed once, not again from RECORD";
    EXPECT_EQ(count(events, Kind::KeyUp, macV), 1);
    // Super is pressed first and let go last; on a busy machine its release can
    // come after the server's auto-repeat began, which repeats the press.
    std::vector<HotkeyKeyEvent> super;
    std::copy_if(events.begin(), events.end(), std::back_inserter(super),
                 [](const auto &e) { return e.kind == Kind::FlagsChanged && e.keyCode == 55; });
    ASSERT_GE(super.size(), 2u) << "Super's press and release are observed";
    EXPECT_TRUE(super.front().modifiers.contains(ModifierFlags::command)) << "Super's press is observed";
    EXPECT_FALSE(super.back().modifiers.contains(ModifierFlags::command)) << "Super's release is observed";
    EXPECT_EQ(count(events, Kind::KeyDown, macX), 1) << "RECORD sees the unbound key without taking it";
    const auto chord = std::find_if(events.begin(), events.end(),
                                    [](const auto &e) { return e.kind == Kind::KeyDown && e.keyCode == macV; });
    ASSERT_NE(chord, events.end());
    EXPECT_EQ(chord->modifiers, shiftCommand);
}

TEST_F(X11HotkeyTransportTest, PassThroughAnswerReplaysTheChordToTheFocusedWindow)
{
    X11HotkeyTransport transport(X11HotkeyTransport::Mode::GrabAndRecord, server.displayName());
    startWithShiftCommandV(transport);

    ASSERT_TRUE(server.xdotool({"key", "super+shift+v"}));
    const auto presses = window->pressesUntil(keyV);
    EXPECT_FALSE(presses.empty()) << "a pass-through chord must reach the window as if nothing grabbed it";
    const auto events = log.waitFor(Kind::KeyDown, macV);
    EXPECT_EQ(count(events, Kind::KeyDown, macV), 1);
}

TEST_F(X11HotkeyTransportTest, HeldPassedThroughChordRepeatsAreRoutedAsRepeatsNotAsFreshPresses)
{
    // A pass-through answer for a claimed chord is what the router gives while
    // a shortcut recorder suspends swallowing: the grab fires again on every
    // auto-repeat of the held key, and each must be a repeat.
    X11HotkeyTransport transport(X11HotkeyTransport::Mode::GrabAndRecord, server.displayName());
    startWithShiftCommandV(transport);

    ASSERT_TRUE(server.xdotool({"keydown", "super+shift+v"}));
    // Held until the server's auto-repeat has sent the press twice more.
    for (int press = 0; press < 3; ++press)
        ASSERT_FALSE(window->pressesUntil(keyV).empty()) << "press " << press << " did not reach the window";
    ASSERT_TRUE(server.xdotool({"keyup", "v"}));
    // Pressed again after its release: a fresh press.
    ASSERT_TRUE(server.xdotool({"keydown", "v"}));
    ASSERT_TRUE(server.xdotool({"keyup", "super+shift+v"}));
    ASSERT_TRUE(server.xdotool({"key", "x"}));
    ASSERT_FALSE(window->pressesUntil(keyX).empty());

    const auto events = log.waitFor(Kind::KeyUp, macX);
    const auto downs = [&](bool repeat) {
        return std::count_if(events.begin(), events.end(), [&](const HotkeyKeyEvent &e) {
            return e.kind == Kind::KeyDown && e.keyCode == macV && e.isRepeat == repeat;
        });
    };
    EXPECT_EQ(downs(false), 2) << "only the two real presses are fresh key-downs";
    EXPECT_GE(downs(true), 2) << "the auto-repeats reach the handler as repeats";
}

TEST_F(X11HotkeyTransportTest, ChangedChordsAreRegrabbed)
{
    X11HotkeyTransport transport(X11HotkeyTransport::Mode::GrabAndRecord, server.displayName());
    log.answer = [](const HotkeyKeyEvent &e) {
        return e.kind == Kind::KeyDown ? HotkeyDisposition::Swallow : HotkeyDisposition::PassThrough;
    };
    startWithShiftCommandV(transport);
    const HotkeyChord optionCommandV{macV, ModifierFlags::option | ModifierFlags::command};
    transport.setClaimedChords({optionCommandV});
    ASSERT_EQ(transport.grabbedChords(), std::vector{optionCommandV});

    // The old chord is free again and reaches the window.
    ASSERT_TRUE(server.xdotool({"key", "super+shift+v"}));
    EXPECT_FALSE(window->pressesUntil(keyV).empty());
}

TEST_F(X11HotkeyTransportTest, AChordKeptByAnotherProgramsKeyboardGrabIsNotRoutedAndSaysSo)
{
    X11HotkeyTransport transport(X11HotkeyTransport::Mode::GrabAndRecord, server.displayName());
    std::mutex lock;
    std::condition_variable changed;
    std::vector<bool> holds;
    transport.setKeyboardHoldHandler([&](bool held) {
        std::lock_guard guard(lock);
        holds.push_back(held);
        changed.notify_all();
    });
    const auto waitForHolds = [&](std::size_t n) {
        std::unique_lock guard(lock);
        changed.wait_for(guard, std::chrono::seconds(30), [&] { return holds.size() >= n; });
        return holds;
    };
    log.answer = [](const HotkeyKeyEvent &e) {
        return e.keyCode == macV ? HotkeyDisposition::Swallow : HotkeyDisposition::PassThrough;
    };
    startWithShiftCommandV(transport);

    // Held by the focused window as a password prompt holds it: the chord is
    // its own keystroke, untouched.
    ASSERT_TRUE(window->grabKeyboard());
    ASSERT_TRUE(server.xdotool({"key", "super+shift+v"}));
    ASSERT_TRUE(server.xdotool({"key", "x"}));
    const auto presses = window->pressesUntil(keyX);
    EXPECT_EQ(std::count(presses.begin(), presses.end(), keyV), 1) << "the grabbing window lost its keystroke";
    EXPECT_EQ(waitForHolds(1), std::vector<bool>{true});
    auto events = log.waitFor(Kind::KeyUp, macX);
    EXPECT_EQ(count(events, Kind::KeyDown, macV), 0) << "a kept chord must not act";
    EXPECT_EQ(count(events, Kind::KeyUp, macV), 0);

    window->releaseKeyboard();
    ASSERT_TRUE(server.xdotool({"key", "super+shift+v"}));
    events = log.waitFor(Kind::KeyDown, macV);
    EXPECT_EQ(count(events, Kind::KeyDown, macV), 1);
    EXPECT_EQ(waitForHolds(2), (std::vector<bool>{true, false}));
}

// With no window focused the chord reaches no one, its grab included, though
// nobody holds the keyboard: it is routed, and nobody is said to hold the
// keyboard. A program that does hold it (a locker) still keeps the chord.
TEST_F(X11HotkeyTransportTest, AChordPressedWithNoWindowFocusedIsRoutedUnlessAProgramHoldsTheKeyboard)
{
    X11HotkeyTransport transport(X11HotkeyTransport::Mode::GrabAndRecord, server.displayName());
    std::mutex lock;
    std::vector<bool> holds;
    transport.setKeyboardHoldHandler([&](bool held) {
        std::lock_guard guard(lock);
        holds.push_back(held);
    });
    log.answer = [](const HotkeyKeyEvent &e) {
        return e.keyCode == macV ? HotkeyDisposition::Swallow : HotkeyDisposition::PassThrough;
    };
    startWithShiftCommandV(transport);

    window->clearInputFocus();
    ASSERT_TRUE(server.xdotool({"key", "super+shift+v"}));
    ASSERT_TRUE(server.xdotool({"key", "x"}));
    auto events = log.waitFor(Kind::KeyUp, macX);
    EXPECT_EQ(count(events, Kind::KeyDown, macV), 1) << "the chord did nothing";
    EXPECT_EQ(count(events, Kind::KeyUp, macV), 1);
    {
        std::lock_guard guard(lock);
        EXPECT_EQ(holds, std::vector<bool>{}) << "nobody holds the keyboard";
    }

    ASSERT_TRUE(window->grabKeyboard());
    window->clearInputFocus();
    ASSERT_TRUE(server.xdotool({"key", "super+shift+v"}));
    ASSERT_TRUE(server.xdotool({"key", "x"}));
    ASSERT_FALSE(window->pressesUntil(keyX).empty());
    events = log.waitUntil([](const auto &e) { return count(e, Kind::KeyUp, macX) >= 2; });
    EXPECT_EQ(count(events, Kind::KeyDown, macV), 1) << "a chord kept by a program holding the keyboard acted";
    window->releaseKeyboard();
}

// Ondrel's own menu or window switcher holding the keyboard keeps the chord
// from its grab just as a password prompt does, but the chord still reaches
// its shortcut and nobody is said to hold the keyboard.
TEST_F(X11HotkeyTransportTest, AChordKeptByOndrelsOwnKeyboardHoldIsRoutedAndSaysNothing)
{
    X11HotkeyTransport transport(X11HotkeyTransport::Mode::GrabAndRecord, server.displayName());
    OwnKeyboardHolds holds;
    transport.setOwnKeyboardHolds(holds);
    std::atomic<int> conclusions{0};
    transport.setKeyboardHoldHandler([&](bool) { ++conclusions; });
    startWithShiftCommandV(transport);

    {
        OwnKeyboardHold menu(holds);
        menu.set(true);
        ASSERT_TRUE(window->grabKeyboard());
        ASSERT_TRUE(server.xdotool({"key", "super+shift+v"}));
        ASSERT_TRUE(server.xdotool({"key", "x"}));
        const auto events = log.waitFor(Kind::KeyUp, macX);
        EXPECT_EQ(count(events, Kind::KeyDown, macV), 1) << "the chord did not reach its shortcut";
        EXPECT_EQ(count(events, Kind::KeyUp, macV), 1);
        window->releaseKeyboard();
    }
    // Once the hold is over the chord comes through its grab, still with no word of a hold.
    ASSERT_TRUE(server.xdotool({"key", "super+shift+v"}));
    ASSERT_TRUE(server.xdotool({"key", "x"}));
    const auto events = log.waitUntil([](const auto &e) { return count(e, Kind::KeyUp, macX) == 2; });
    EXPECT_EQ(count(events, Kind::KeyDown, macV), 2);
    EXPECT_EQ(conclusions.load(), 0) << "Ondrel's own hold was taken for another program's";
}

/// A chord pressed again and again while the claimed set changes under it.
struct RegrabRow {
    const char *name;
    HotkeyDisposition answer; // what the handler answers for the pressed chord
    bool pressedChordComesAndGoes; // whether the pressed chord itself leaves and rejoins the claims
};

class X11HotkeyTransportRegrabTest : public X11HotkeyTransportTest, public ::testing::WithParamInterface<RegrabRow>
{
};

TEST_P(X11HotkeyTransportRegrabTest, PressesDuringRepeatedClaimChangesAreEachRoutedOnce)
{
    constexpr int presses = 60;
    const RegrabRow row = GetParam();
    X11HotkeyTransport transport(X11HotkeyTransport::Mode::GrabAndRecord, server.displayName());
    log.answer = [&](const HotkeyKeyEvent &e) {
        return e.kind == Kind::KeyDown && e.keyCode == macV ? row.answer : HotkeyDisposition::PassThrough;
    };
    startWithShiftCommandV(transport);

    // Other chords come and go on another thread, each change applied before the next.
    const std::vector<HotkeyChord> others{{macX, ModifierFlags::option | ModifierFlags::command},
                                          {macV, ModifierFlags::control | ModifierFlags::command},
                                          {macX, shiftCommand}};
    std::atomic<bool> typing{true};
    std::atomic<int> changes{0};
    std::thread claims([&] {
        for (std::size_t i = 0; typing; ++i) {
            std::vector<HotkeyChord> claimed{others[i % others.size()]};
            if (!row.pressedChordComesAndGoes || i % 2 == 0)
                claimed.push_back(shiftCommandV);
            transport.setClaimedChords(claimed);
            transport.grabbedChords();
            ++changes;
        }
    });
    const bool typed = server.xdotool({"key", "--repeat", QString::number(presses), "--delay", "5", "super+shift+v"});
    typing = false;
    claims.join();
    ASSERT_TRUE(typed);
    ASSERT_GT(changes.load(), presses / 2) << "the claims hardly changed while the chord was pressed";
    if (row.pressedChordComesAndGoes) {
        transport.setClaimedChords({shiftCommandV});
        ASSERT_EQ(transport.grabbedChords(), std::vector{shiftCommandV});
    }

    // The keyboard still answers: the next key reaches the focused window.
    ASSERT_TRUE(server.xdotool({"key", "x"}));
    const auto windowPresses = window->pressesUntil(keyX);
    ASSERT_FALSE(windowPresses.empty()) << "the keyboard stayed frozen after a press through a dropped grab";
    const auto fresh = [](const std::vector<HotkeyKeyEvent> &events) {
        return std::count_if(events.begin(), events.end(), [](const HotkeyKeyEvent &e) {
            return e.kind == Kind::KeyDown && e.keyCode == macV && !e.isRepeat;
        });
    };
    const auto events = log.waitUntil([&](const auto &events) {
        return fresh(events) >= presses && count(events, Kind::KeyUp, macX) == 1;
    });
    EXPECT_EQ(fresh(events), presses) << "a press was lost or routed twice";
    EXPECT_EQ(count(events, Kind::KeyUp, macV), presses);
    if (row.pressedChordComesAndGoes)
        return; // a press while its chord is unclaimed reaches the window whatever the answer
    const auto reachedWindow = std::count(windowPresses.begin(), windowPresses.end(), keyV);
    EXPECT_EQ(reachedWindow, row.answer == HotkeyDisposition::Swallow ? 0 : presses);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, X11HotkeyTransportRegrabTest,
    ::testing::Values(RegrabRow{"SwallowedChordKeepsItsGrab", HotkeyDisposition::Swallow, false},
                      RegrabRow{"PassedThroughChordKeepsItsGrab", HotkeyDisposition::PassThrough, false},
                      RegrabRow{"SwallowedChordComesAndGoes", HotkeyDisposition::Swallow, true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(X11HotkeyTransportTest, HundredStartStopCyclesLeaveNoThreadGrabOrConnection)
{
    const int threadsBefore = entriesIn("/proc/self/task");
    const int descriptorsBefore = entriesIn("/proc/self/fd");
    {
        X11HotkeyTransport transport(X11HotkeyTransport::Mode::GrabAndRecord, server.displayName());
        for (int i = 0; i < 100; ++i) {
            transport.setClaimedChords({shiftCommandV});
            ASSERT_TRUE(transport.start(log.handler(), [] {})) << "cycle " << i;
            ASSERT_EQ(transport.grabbedChords(), std::vector{shiftCommandV}) << "cycle " << i;
            transport.stop();
            ASSERT_FALSE(transport.isRunning());
        }
        transport.stop(); // a second stop does nothing
    }
    EXPECT_EQ(entriesIn("/proc/self/task"), threadsBefore) << "a transport thread outlived stop()";
    EXPECT_EQ(entriesIn("/proc/self/fd"), descriptorsBefore) << "an X connection or wake descriptor leaked";

    // No grab is left behind: the chord reaches the focused window.
    ASSERT_TRUE(server.xdotool({"key", "super+shift+v"}));
    EXPECT_FALSE(window->pressesUntil(keyV).empty());
}

TEST_F(X11HotkeyTransportTest, StartingARunningTransportKeepsTheFirstHandler)
{
    X11HotkeyTransport transport(X11HotkeyTransport::Mode::GrabAndRecord, server.displayName());
    startWithShiftCommandV(transport);
    bool secondCalled = false;
    EXPECT_TRUE(transport.start(
        [&](const HotkeyKeyEvent &) {
            secondCalled = true;
            return HotkeyDisposition::PassThrough;
        },
        [] {}));
    ASSERT_TRUE(server.xdotool({"key", "x"}));
    log.waitFor(Kind::KeyUp, macX);
    transport.stop();
    EXPECT_FALSE(secondCalled);
}

TEST(X11HotkeyTransportStartTest, UnreachableDisplayFailsWithoutLeavingAThread)
{
    const int threadsBefore = entriesIn("/proc/self/task");
    X11HotkeyTransport transport(X11HotkeyTransport::Mode::GrabAndRecord, ":987654");
    EXPECT_FALSE(transport.start([](const HotkeyKeyEvent &) { return HotkeyDisposition::PassThrough; }, [] {}));
    EXPECT_FALSE(transport.isRunning());
    EXPECT_EQ(entriesIn("/proc/self/task"), threadsBefore);
    EXPECT_FALSE(X11HotkeyTransport::isTrusted(":987654"));
}

/// A "display" that takes connections and never answers: the kernel accepts
/// them into the listening socket's backlog, so Xlib waits for the set-up
/// reply for ever. Closing the socket resets what waits.
class SilentDisplay
{
public:
    SilentDisplay()
    {
        for (int number = 40; number < 100 && m_fd < 0; ++number) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(std::uint16_t(6000 + number));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 && ::listen(fd, 8) == 0) {
                m_fd = fd;
                m_name = "127.0.0.1:" + QByteArray::number(number);
            } else {
                ::close(fd);
            }
        }
    }
    ~SilentDisplay() { close(); }
    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    bool isListening() const { return m_fd >= 0; }
    QByteArray name() const { return m_name; }

private:
    int m_fd = -1;
    QByteArray m_name;
};

TEST(X11HotkeyTransportStartTest, ADisplayThatNeverAnswersFailsTheStartWithinItsBoundAndLeavesNothingToWaitOn)
{
    SilentDisplay display;
    ASSERT_TRUE(display.isListening());
    std::promise<bool> started;
    auto answer = started.get_future();
    auto transport = std::make_shared<X11HotkeyTransport>(X11HotkeyTransport::Mode::GrabAndRecord, display.name());
    std::thread caller([transport, &started] {
        started.set_value(transport->start([](const HotkeyKeyEvent &) { return HotkeyDisposition::PassThrough; },
                                           [] {}));
    });
    const bool answered = answer.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    if (!answered)
        display.close(); // lets the old code's wait end, so the test can
    caller.join();
    ASSERT_TRUE(answered) << "start() waited on a display that never answers";
    EXPECT_FALSE(answer.get());
    EXPECT_FALSE(transport->isRunning());
    // Stopping and destroying it do not wait on the display either.
    std::promise<void> destroyed;
    auto gone = destroyed.get_future();
    std::thread destroyer([transport = std::move(transport), &destroyed]() mutable {
        transport->stop();
        transport.reset();
        destroyed.set_value();
    });
    const bool returned = gone.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    display.close();
    destroyer.join();
    EXPECT_TRUE(returned);
}

} // namespace

namespace {

TEST(X11HotkeyTransportLostServerTest, ALostServerInterruptsAndStoppingThenReturns)
{
    auto server = std::make_unique<XvfbServer>();
    ONDREL_REQUIRE_XVFB(*server);
    std::mutex lock;
    std::condition_variable signalled;
    bool interrupted = false;
    EventLog log;
    X11HotkeyTransport transport(X11HotkeyTransport::Mode::GrabAndRecord, server->displayName());
    transport.setClaimedChords({shiftCommandV});
    ASSERT_TRUE(transport.start(log.handler(), [&] {
                                    std::lock_guard guard(lock);
                                    interrupted = true;
                                    signalled.notify_all();
                                }));

    server.reset(); // the X server goes away
    std::unique_lock guard(lock);
    ASSERT_TRUE(signalled.wait_for(guard, std::chrono::seconds(30), [&] { return interrupted; }));
    guard.unlock();
    // The broken connections are let go without waiting on them.
    transport.stop();
    EXPECT_FALSE(transport.isRunning());
}

} // namespace
