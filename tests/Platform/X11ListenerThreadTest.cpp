// The X listener thread's end on a private Xvfb whose server stops answering.
#include "Platform/x11/X11ListenerThread.h"

#include "XvfbServer.h"

// GoogleTest before Xlib, whose macros (None, Bool, Status) break its headers.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include <csignal>

using ferrick::platform::x11::X11ListenerThread;
using ferrick::testsupport::XvfbServer;

namespace {

// A server that took the connection and then stopped answering (stopped,
// swapped out, wedged) never answers the close's round trip: the owner (the
// window switcher, at quit on the main thread) is held only for the bound.
TEST(X11ListenerThreadTest, AServerThatStopsAnsweringHoldsItsDestructionOnlyForItsBound)
{
    XvfbServer server;
    ONDREL_REQUIRE_XVFB(server);
    std::atomic<int> events{0};
    auto listener = std::make_unique<X11ListenerThread>(
        [](Display *display) {
            XSelectInput(display, DefaultRootWindow(display), PropertyChangeMask);
            return true;
        },
        [&events](Display *, XEvent &) { ++events; }, server.displayName());
    ASSERT_TRUE(listener->isListening());

    ASSERT_EQ(::kill(server.pid(), SIGSTOP), 0);
    std::promise<void> destroyed;
    auto gone = destroyed.get_future();
    std::thread destroyer([&listener, &destroyed] {
        listener.reset();
        destroyed.set_value();
    });
    const bool returned = gone.wait_for(X11ListenerThread::threadEndWait + std::chrono::seconds(8))
        == std::future_status::ready;
    ::kill(server.pid(), SIGCONT); // lets a wait without bound end, so the test can
    destroyer.join();
    EXPECT_TRUE(returned) << "the destructor waited on a server that stopped answering";
}

} // namespace
