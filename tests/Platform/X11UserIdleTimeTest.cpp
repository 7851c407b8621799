/*
 * Runs the idle-time reader against a test X server and against a display it cannot reach, to
 * check that a key press resets the count and that a failed connection gives no value instead of
 * zero.
 */
#include "Platform/x11/X11UserIdleTime.h"

#include "XvfbServer.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <chrono>

using namespace ferrick::platform;
using ferrick::testsupport::XvfbServer;

namespace {

TEST(X11UserIdleTimeTest, InputOnTheDisplayStartsTheIdleTimeAfresh)
{
    XvfbServer server;
    ONDREL_REQUIRE_XVFB(server);
    X11UserIdleTime idle(server.displayName());
    ASSERT_TRUE(idle.isAvailable());

    // The clock starts before the press and is read again after the query, so the elapsed time is
    // an upper bound for the idle time however slow the machine is.
    const auto beforePress = std::chrono::steady_clock::now();
    ASSERT_TRUE(server.xdotool(QStringList{QStringLiteral("key"), QStringLiteral("shift")}));
    const std::optional<double> seconds = idle.secondsSinceLastInput();
    const double sincePress = std::chrono::duration<double>(std::chrono::steady_clock::now() - beforePress).count();
    ASSERT_TRUE(seconds.has_value());
    EXPECT_GE(*seconds, 0.0);
    // The server counts in milliseconds: allow one for rounding.
    EXPECT_LE(*seconds, sincePress + 0.001);
}

TEST(X11UserIdleTimeTest, WithoutADisplayTheIdleTimeIsUnknown)
{
    X11UserIdleTime idle(QByteArrayLiteral(":65000"));
    EXPECT_FALSE(idle.isAvailable());
    EXPECT_EQ(idle.secondsSinceLastInput(), std::nullopt);
}

} // namespace
