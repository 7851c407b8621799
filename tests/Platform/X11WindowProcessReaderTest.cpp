#include "Platform/x11/X11WindowProcessReader.h"

#include "XvfbServer.h"

// GoogleTest before Xlib, whose macros (None, Bool, Status) break its headers.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <unistd.h>

using namespace ferrick::platform;
using ferrick::testsupport::XvfbServer;

namespace {

TEST(X11WindowProcessReader, NamesTheWindowsProcessWithOrWithoutItsPidProperty)
{
    XvfbServer server;
    ONDREL_REQUIRE_XVFB(server);
    Display *display = XOpenDisplay(server.displayName().constData());
    ASSERT_TRUE(display);
    const Window named = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 50, 50, 0, 0, 0);
    const Window unnamed = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 50, 50, 0, 0, 0);
    const unsigned long claimed = 4242;
    XChangeProperty(display, named, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(&claimed), 1);
    XSync(display, False);

    const x11::X11WindowProcessReader reader(display);
    // The property when there is one; else the server's record of the client (this test).
    EXPECT_EQ(reader.processOf(display, named), 4242);
    EXPECT_EQ(reader.processOf(display, unnamed), qint64(::getpid()));
    XCloseDisplay(display);
}

} // namespace
