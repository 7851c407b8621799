#include "Platform/x11/X11SwitchTrigger.h"

#include "XvfbServer.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>

using namespace ferrick::platform;
using ferrick::testsupport::XvfbServer;

namespace {

TEST(X11SwitchTriggerTest, ALostConnectionDisablesTheTapInsteadOfEndingTheProcess)
{
#if defined(__SANITIZE_ADDRESS__)
    // A lost connection's Xlib state is left in place on purpose (closing it
    // could wait forever on Xlib's lock), which the leak checker would report.
    GTEST_SKIP() << "leaves a lost X connection's memory by design";
#endif
    auto server = std::make_unique<XvfbServer>();
    ONDREL_REQUIRE_XVFB(*server);
    std::mutex lock;
    std::condition_variable signalled;
    bool disabled = false;
    X11SwitchTrigger trigger(server->displayName());
    ASSERT_TRUE(trigger.start([&](const SwitchKeyTap::Event &event, double) {
        if (event.tapDisabled) {
            std::lock_guard guard(lock);
            disabled = true;
            signalled.notify_all();
        }
        return SwitchKeyTap::Answer{};
    }));
    EXPECT_TRUE(trigger.isRunning());

    server.reset(); // the X server goes away
    std::unique_lock guard(lock);
    ASSERT_TRUE(signalled.wait_for(guard, std::chrono::seconds(30), [&] { return disabled; }));
    guard.unlock();
    EXPECT_FALSE(trigger.isRunning());
    trigger.stop(); // closing the broken connection is harmless
}

} // namespace
