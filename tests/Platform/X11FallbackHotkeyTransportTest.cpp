/*
 * Checks how key presses become HotkeyKeyEvents and reach a handler when keys typed in other
 * programs can be observed but not taken from them. The filter tests feed hand-built QKeyEvents to
 * a QtKeyEventFilter and need no X server. The transport tests with a real display type through
 * xdotool into an Xvfb server, where an X11TestWindow plays the other program and proves that a
 * key was delivered. Observed keys reach the handler only once the main thread processes events,
 * so those tests wait on the window first and run the loop afterwards. A QCoreApplication must
 * already exist on the thread that runs them.
 */
#include "Platform/x11/X11FallbackHotkeyTransport.h"

#include "Platform/QtMainQueue.h"
#include "Platform/x11/QtKeyEventFilter.h"
#include "Platform/x11/X11KeyTranslation.h"

#include "X11TestWindow.h"
#include "XvfbServer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QThread>

using namespace ferrick::platform;
using ferrick::core::HotkeyDisposition;
using ferrick::core::HotkeyKeyEvent;
using ferrick::core::ModifierFlags;
using ferrick::testsupport::X11TestWindow;
using ferrick::testsupport::XvfbServer;
using Kind = HotkeyKeyEvent::Kind;

namespace {

// Handlers see these key codes, while Qt and X events carry X keycodes; convert with xKeycode()
// before building an event.
constexpr std::uint16_t macV = 9, macX = 7, macShift = 56;
// Bits of the X modifier state: bit 0 is Shift and bit 6 is Mod4, which the tests expect to arrive
// as ModifierFlags::command.
constexpr unsigned xShift = 1u << 0, xSuper = 1u << 6;

// Expects the table to hold the key, so call it only for mapped codes; the row for an unmapped key
// passes a raw 255 instead.
unsigned xKeycode(std::uint16_t macKeyCode)
{
    return X11KeyTranslation::x11Keycode(macKeyCode).value();
}

// The Qt key is 0 and the Qt modifiers are empty on purpose: whatever the filter routes can then
// come only from the native scan code and native modifier state.
QKeyEvent keyEvent(QEvent::Type type, unsigned nativeScanCode, unsigned nativeModifiers, bool isAutoRepeat = false)
{
    return QKeyEvent(type, 0, Qt::NoModifier, nativeScanCode, 0, nativeModifiers, {}, isAutoRepeat);
}

/// Records what the filter routes and answers Swallow for key-downs of V.
struct FilterFixture {
    QtKeyEventFilter filter;
    std::vector<HotkeyKeyEvent> routed;

    FilterFixture()
    {
        // The handler captures this, so a fixture must stay where it was built; copying or moving
        // it would leave the handler writing to the old object.
        filter.install([this](const HotkeyKeyEvent &event) {
            routed.push_back(event);
            return event.kind == Kind::KeyDown && event.keyCode == macV ? HotkeyDisposition::Swallow
                                                                         : HotkeyDisposition::PassThrough;
        });
    }
};

TEST(QtKeyEventFilterTest, TranslatesWindowKeyEventsThroughTheX11TableAndSwallowsOnRequest)
{
    struct Row {
        const char *name;
        QEvent::Type type;
        unsigned keycode;
        unsigned state;
        bool isAutoRepeat;
        std::optional<HotkeyKeyEvent> expected; // nothing: not routed
        bool swallowed;
    };
    const ModifierFlags shiftCommand = ModifierFlags::shift | ModifierFlags::command;
    // X reports the modifier state from just before an event, so the Shift press carries state 0
    // and still expects ModifierFlags::shift: the key's own flag has to be added. The release of V
    // is routed but not swallowed, because the fixture answers Swallow for key-downs only. The
    // last two rows never reach the handler and must pass through.
    const Row rows[] = {
        {"chord press", QEvent::KeyPress, xKeycode(macV), xShift | xSuper, false,
         HotkeyKeyEvent{Kind::KeyDown, macV, shiftCommand, false}, true},
        {"repeated press", QEvent::KeyPress, xKeycode(macV), xShift | xSuper, true,
         HotkeyKeyEvent{Kind::KeyDown, macV, shiftCommand, true}, true},
        {"release", QEvent::KeyRelease, xKeycode(macV), xShift | xSuper, false,
         HotkeyKeyEvent{Kind::KeyUp, macV, shiftCommand, false}, false},
        {"unclaimed key", QEvent::KeyPress, xKeycode(macX), 0, false, HotkeyKeyEvent{Kind::KeyDown, macX, {}, false},
         false},
        {"modifier key", QEvent::KeyPress, xKeycode(macShift), 0, false,
         HotkeyKeyEvent{Kind::FlagsChanged, macShift, ModifierFlags::shift, false}, false},
        {"no native scan code", QEvent::KeyPress, 0, xShift, false, std::nullopt, false},
        {"key outside the table", QEvent::KeyPress, 255, 0, false, std::nullopt, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh fixture for each row keeps held-key state and recorded events from leaking into
        // the next one.
        FilterFixture fixture;
        const auto event = keyEvent(row.type, row.keycode, row.state, row.isAutoRepeat);
        EXPECT_EQ(fixture.filter.filterKeyEvent(event), row.swallowed);
        if (row.expected) {
            // Must be an ASSERT, since the checks below index routed[0].
            ASSERT_EQ(fixture.routed.size(), 1u);
            // Device-dependent bits are the table's business; compare what a claim compares.
            EXPECT_EQ(fixture.routed[0].kind, row.expected->kind);
            EXPECT_EQ(fixture.routed[0].keyCode, row.expected->keyCode);
            EXPECT_TRUE(fixture.routed[0].modifiers.contains(row.expected->modifiers));
            EXPECT_EQ(fixture.routed[0].isRepeat, row.expected->isRepeat);
        } else {
            EXPECT_TRUE(fixture.routed.empty());
        }
    }
}

TEST(QtKeyEventFilterTest, RepeatReleaseOfAHeldKeyIsNotAKeyUpAndStaysWithItsPress)
{
    FilterFixture fixture;
    // This swallowed press is what the next check depends on: the repeat release of V has to share
    // its fate without being routed.
    ASSERT_TRUE(fixture.filter.filterKeyEvent(keyEvent(QEvent::KeyPress, xKeycode(macV), xSuper)));
    // Qt's synthetic release between two repeated presses of a held key.
    EXPECT_TRUE(fixture.filter.filterKeyEvent(keyEvent(QEvent::KeyRelease, xKeycode(macV), xSuper, true)));
    // X was never pressed here, so nothing was swallowed for it. Together with the V check this
    // shows that the decision is kept per key and not as one flag for the whole keyboard.
    EXPECT_FALSE(fixture.filter.filterKeyEvent(keyEvent(QEvent::KeyRelease, xKeycode(macX), 0, true)))
        << "a key whose press passed keeps its repeat release too";
    ASSERT_EQ(fixture.routed.size(), 1u) << "a repeat release must not end the held shortcut";
    EXPECT_EQ(fixture.routed[0].kind, Kind::KeyDown);
}

TEST(QtKeyEventFilterTest, OnlyWindowsAndOnlyWhileInstalledAreFiltered)
{
    FilterFixture fixture;
    QObject widgetLike; // a key event propagating to a widget was already seen at its window
    auto press = keyEvent(QEvent::KeyPress, xKeycode(macV), xSuper);
    // sendEvent() delivers synchronously and passes through the application's event filters, so
    // the result can be checked at once without running the loop.
    QCoreApplication::sendEvent(&widgetLike, &press);
    EXPECT_TRUE(fixture.routed.empty());

    fixture.filter.remove();
    fixture.filter.remove(); // idempotent
    EXPECT_FALSE(fixture.filter.isInstalled());
    // Calling the filter directly bypasses Qt's delivery, so this tests the dropped handler itself
    // and not just the missing event filter.
    EXPECT_FALSE(fixture.filter.filterKeyEvent(press)) << "a removed filter forgets its handler";
    EXPECT_TRUE(fixture.routed.empty());
}

// Runs the main loop until `done` holds or the deadline passes.
template<typename Predicate>
bool processEventsUntil(Predicate done, int timeoutMs = 30000)
{
    QElapsedTimer timer;
    timer.start();
    // processEvents() returns as soon as nothing is pending, so 20 ms caps one pass and is not a
    // pause; the loop polls.
    while (!done() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asked once more so that a condition met during the last pass counts even though the deadline
    // has passed.
    return done();
}

TEST(X11FallbackHotkeyTransportTest, ObservesAnotherApplicationsKeyOnTheMainThreadWithoutSwallowingIt)
{
    XvfbServer server;
    ONDREL_REQUIRE_XVFB(server);
    X11TestWindow window(server.displayName());
    ASSERT_TRUE(window.isValid());

    // Declared before the transport that uses it, so it is destroyed after it.
    QtMainQueue queue;
    X11FallbackHotkeyTransport transport(queue, server.displayName());
    std::vector<HotkeyKeyEvent> routed;
    bool allOnMainThread = true;
    ASSERT_TRUE(transport.start(
        [&](const HotkeyKeyEvent &event) {
            // Once false it stays false, so a single event on the wrong thread fails the check at
            // the end.
            allOnMainThread = allOnMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
            routed.push_back(event);
            return HotkeyDisposition::Swallow; // cannot be honoured for another application
        },
        [] {}));
    EXPECT_TRUE(transport.isObservingOtherApplications());
    EXPECT_TRUE(transport.keyEventFilter().isInstalled());

    ASSERT_TRUE(server.xdotool({"key", "super+x"}));
    EXPECT_FALSE(window.pressesUntil(window.keycode("x")).empty()) << "the fallback swallowed another application's key";
    const auto seen = [&](Kind kind, std::uint16_t keyCode) {
        return std::count_if(routed.begin(), routed.end(),
                             [&](const auto &e) { return e.kind == kind && e.keyCode == keyCode; });
    };
    // Waits for the key-up because it follows the key-down; by then the count of key-downs below
    // is complete.
    ASSERT_TRUE(processEventsUntil([&] { return seen(Kind::KeyUp, macX) > 0; }));
    EXPECT_EQ(seen(Kind::KeyDown, macX), 1);
    const auto press = std::find_if(routed.begin(), routed.end(),
                                    [](const auto &e) { return e.kind == Kind::KeyDown && e.keyCode == macX; });
    ASSERT_NE(press, routed.end());
    EXPECT_TRUE(press->modifiers.contains(ModifierFlags::command));
    EXPECT_TRUE(allOnMainThread);

    transport.stop();
    EXPECT_FALSE(transport.isRunning());
    EXPECT_FALSE(transport.keyEventFilter().isInstalled());
    const auto before = routed.size();
    ASSERT_TRUE(server.xdotool({"key", "x"}));
    // Proves that the server delivered the key before the test concludes that the stopped
    // transport ignored it.
    ASSERT_FALSE(window.pressesUntil(window.keycode("x")).empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(routed.size(), before) << "a stopped fallback still routed";
}

TEST(X11FallbackHotkeyTransportTest, HandingOverReturnsTheKeysSeenButNotYetRouted)
{
    XvfbServer server;
    ONDREL_REQUIRE_XVFB(server);
    X11TestWindow window(server.displayName());
    ASSERT_TRUE(window.isValid());

    QtMainQueue queue;
    X11FallbackHotkeyTransport transport(queue, server.displayName());
    std::vector<HotkeyKeyEvent> routed;
    ASSERT_TRUE(transport.start(
        [&](const HotkeyKeyEvent &event) {
            routed.push_back(event);
            return HotkeyDisposition::PassThrough;
        },
        [] {}));
    ASSERT_TRUE(transport.isObservingOtherApplications());

    // The main thread is busy while the key is typed: nothing reaches the handler.
    ASSERT_TRUE(server.xdotool({"key", "x"}));
    ASSERT_FALSE(window.pressesUntil(window.keycode("x")).empty());
    // Keys already routed go first and the handed-over ones are appended, so the combined list
    // stays in typing order wherever the split fell.
    auto all = routed;
    const auto handed = transport.stopHandingOver();
    all.insert(all.end(), handed.begin(), handed.end());
    EXPECT_FALSE(transport.isRunning());

    const auto at = [&](Kind kind) {
        return std::find_if(all.begin(), all.end(), [&](const auto &e) { return e.kind == kind && e.keyCode == macX; });
    };
    const auto count = [&](Kind kind) {
        return std::count_if(all.begin(), all.end(), [&](const auto &e) { return e.kind == kind && e.keyCode == macX; });
    };
    // Counted over both lists: 0 would mean the key was lost in between, 2 that it was both routed
    // and handed over.
    EXPECT_EQ(count(Kind::KeyDown), 1) << "a key seen before the hand-over was lost or doubled";
    EXPECT_EQ(count(Kind::KeyUp), 1);
    // Compares positions within one vector: the press must stand before its release.
    EXPECT_LT(at(Kind::KeyDown), at(Kind::KeyUp));

    const auto before = routed.size();
    // Runs whatever was queued for the main thread before the hand-over; none of it may deliver a
    // key the caller now owns.
    QCoreApplication::processEvents();
    EXPECT_EQ(routed.size(), before) << "a handed-over key also reached the handler";
}

TEST(X11FallbackHotkeyTransportTest, WithoutADisplayOnlyTheWindowFilterRuns)
{
    QtMainQueue queue;
    X11FallbackHotkeyTransport transport(queue, ":987654");
    // Starting succeeds even though the display cannot be reached, whereas X11HotkeyTransport is
    // expected to refuse the same display name.
    ASSERT_TRUE(transport.start([](const HotkeyKeyEvent &) { return HotkeyDisposition::Swallow; }, [] {}));
    EXPECT_TRUE(transport.isRunning());
    EXPECT_FALSE(transport.isObservingOtherApplications());
    EXPECT_TRUE(transport.keyEventFilter().filterKeyEvent(keyEvent(QEvent::KeyPress, xKeycode(macV), xSuper)))
        << "keys inside Ondrel's windows can still be swallowed";
    transport.stop();
    // A repeated stop must be harmless.
    transport.stop();
    EXPECT_FALSE(transport.isRunning());
}

TEST(X11FallbackHotkeyTransportTest, ASecondStartReplacesTheHandler)
{
    QtMainQueue queue;
    X11FallbackHotkeyTransport transport(queue, ":987654");
    int first = 0, second = 0;
    ASSERT_TRUE(transport.start(
        [&](const HotkeyKeyEvent &) {
            ++first;
            return HotkeyDisposition::Swallow;
        },
        [] {}));
    ASSERT_TRUE(transport.start(
        [&](const HotkeyKeyEvent &) {
            ++second;
            return HotkeyDisposition::PassThrough;
        },
        [] {}));
    // False is the second handler's PassThrough; the first would have answered Swallow and made
    // this true. The counters then confirm that only the second one ran.
    EXPECT_FALSE(transport.keyEventFilter().filterKeyEvent(keyEvent(QEvent::KeyPress, xKeycode(macV), xSuper)));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    transport.stop();
}

} // namespace
