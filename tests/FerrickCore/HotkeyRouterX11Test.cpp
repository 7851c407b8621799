/*
 * Runs the router with the real X11 transports against an Xvfb server, where xdotool plays the
 * user and a test window stands for the application in front. The default clipboard chord is sent
 * once with the grabbing transport at work and once with the fallback. Both times the handler must
 * fire exactly once; what differs is whether the window sees the key as well. Handlers are reached
 * through the Qt main queue, so a trigger shows up only after the event loop has been run.
 */
#include "FerrickCore/ClipboardHotkey.h"
#include "FerrickCore/HotkeyRouter.h"

#include "Platform/QtMainQueue.h"
#include "Platform/x11/X11FallbackHotkeyTransport.h"
#include "Platform/x11/X11HotkeyTransport.h"

#include "Platform/X11TestWindow.h"
#include "Platform/XvfbServer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

using namespace ferrick::core;
using ferrick::platform::QtMainQueue;
using ferrick::platform::X11FallbackHotkeyTransport;
using ferrick::platform::X11HotkeyTransport;
using ferrick::testsupport::X11TestWindow;
using ferrick::testsupport::XvfbServer;

namespace {

// Runs the main loop until `done` holds or the deadline passes.
template<typename Predicate>
bool processEventsUntil(Predicate done, int timeoutMs = 30000)
{
    // `done` is tested before the time, so a condition that already holds runs no events. It is
    // tested again at the end, so one met in the last pass still counts.
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

TEST(HotkeyRouterX11Test, ShortcutReachesItsHandlerOnTheMainThreadAndNotTheFocusedWindow)
{
    XvfbServer server;
    ONDREL_REQUIRE_XVFB(server);
    X11TestWindow window(server.displayName());
    ASSERT_TRUE(window.isValid());

    QtMainQueue queue;
    // No fallback is given, so a trigger can only have come through the grabbing transport.
    HotkeyRouter router(std::make_unique<X11HotkeyTransport>(X11HotkeyTransport::Mode::GrabAndRecord,
                                                             server.displayName()),
                        nullptr, queue);
    int triggers = 0;
    bool onMainThread = false;
    ClipboardHotkey clipboard(HotkeyBinding::defaultBinding(), {}, {}, router, [&] {
        ++triggers;
        onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    });
    clipboard.install();
    ASSERT_TRUE(router.isExclusive());

    // The transport takes the subscribers' chords before start() returns, so
    // the chord is grabbed by now. X delivers in order: once x reached the
    // window, a v that got through would have arrived before it.
    ASSERT_TRUE(server.xdotool({"key", "super+shift+v"}));
    ASSERT_TRUE(server.xdotool({"key", "x"}));
    const auto presses = window.pressesUntil(window.keycode("x"));
    ASSERT_FALSE(presses.empty()) << "an unbound key must reach the focused window";
    EXPECT_EQ(std::count(presses.begin(), presses.end(), window.keycode("v")), 0)
        << "the bound chord reached the focused window";

    EXPECT_TRUE(processEventsUntil([&] { return triggers > 0; }));
    EXPECT_EQ(triggers, 1);
    EXPECT_TRUE(onMainThread);

    clipboard.uninstall();
    EXPECT_FALSE(router.isExclusive());
    ASSERT_TRUE(server.xdotool({"key", "super+shift+v"}));
    // Here v is itself the awaited key, so an empty list would mean that it never came.
    EXPECT_FALSE(window.pressesUntil(window.keycode("v")).empty()) << "after uninstall the chord is free again";
}

TEST(HotkeyRouterX11Test, WithoutTheActiveTransportTheFallbackDeliversTheShortcutButLetsTheKeyThrough)
{
    XvfbServer server;
    ONDREL_REQUIRE_XVFB(server);
    X11TestWindow window(server.displayName());
    ASSERT_TRUE(window.isValid());

    QtMainQueue queue;
    // The active transport cannot reach its display, so the router falls back.
    HotkeyRouter router(std::make_unique<X11HotkeyTransport>(X11HotkeyTransport::Mode::GrabAndRecord, ":987654"),
                        std::make_unique<X11FallbackHotkeyTransport>(queue, server.displayName()), queue);
    int triggers = 0;
    ClipboardHotkey clipboard(HotkeyBinding::defaultBinding(), {}, {}, router, [&] { ++triggers; });
    clipboard.install();
    ASSERT_FALSE(router.isExclusive());
    ASSERT_TRUE(router.isFallbackRunning());

    // Both the fallback and the window get this chord: the fallback listens without a grab, and
    // only a grab keeps keys from other applications.
    ASSERT_TRUE(server.xdotool({"key", "super+shift+v"}));
    EXPECT_FALSE(window.pressesUntil(window.keycode("v")).empty())
        << "the fallback cannot keep a key from another application";
    EXPECT_TRUE(processEventsUntil([&] { return triggers > 0; }));
    EXPECT_EQ(triggers, 1);
    // The press went through the router without moving it off the fallback, as the active
    // transport still has no display to open.
    EXPECT_TRUE(router.isFallbackRunning());

    clipboard.uninstall();
    EXPECT_FALSE(router.isFallbackRunning());
}

} // namespace
