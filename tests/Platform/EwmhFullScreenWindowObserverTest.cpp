// The live full-screen window observer on a private Xvfb. No window manager
// runs: the test sets _NET_ACTIVE_WINDOW on the root and _NET_WM_STATE on its
// own windows as one would, on a connection of its own.
#include "Platform/x11/EwmhFullScreenWindowObserver.h"

#include "Platform/QtMainQueue.h"
#include "Platform/fake/FakeScreenService.h"

#include "DefaultsTestSupport.h"
#include "XvfbServer.h"

#include <QCoreApplication>
#include <QThread>

// GoogleTest before Xlib, whose macros (None, Bool, Status) break its headers.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <unistd.h>

using namespace ferrick;
using namespace ferrick::platform;
using ferrick::testsupport::XvfbServer;

namespace {

/// Plays the window manager's part on the Xvfb's 1280 x 800 screen.
class FakeWindowManager
{
public:
    explicit FakeWindowManager(const QByteArray &display)
        : m_display(XOpenDisplay(display.constData()))
    {
    }
    ~FakeWindowManager()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }

    bool isConnected() const { return m_display != nullptr; }

    Window createWindow(int x, int y, unsigned width, unsigned height)
    {
        const Window window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), x, y, width, height, 0, 0, 0);
        // Another program's window: this process made it, so without the
        // property the X Resource extension would name this process.
        setPid(window, 1);
        XMapWindow(m_display, window);
        XSync(m_display, False);
        return window;
    }
    void setFullScreen(Window window, bool on)
    {
        const Atom states[] = {atom("_NET_WM_STATE_MAXIMIZED_VERT"), atom("_NET_WM_STATE_FULLSCREEN")};
        XChangeProperty(m_display, window, atom("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(states), on ? 2 : 1);
        XSync(m_display, False);
    }
    void activate(Window window)
    {
        const unsigned long value = window;
        XChangeProperty(m_display, DefaultRootWindow(m_display), atom("_NET_ACTIVE_WINDOW"), XA_WINDOW, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char *>(&value), 1);
        XSync(m_display, False);
    }
    void setPid(Window window, unsigned long pid)
    {
        XChangeProperty(m_display, window, atom("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(&pid), 1);
        XSync(m_display, False);
    }
    void moveResize(Window window, int x, int y, unsigned width, unsigned height)
    {
        XMoveResizeWindow(m_display, window, x, y, width, height);
        XSync(m_display, False);
    }
    void destroy(Window window)
    {
        XDestroyWindow(m_display, window);
        XSync(m_display, False);
    }

private:
    Atom atom(const char *name) { return XInternAtom(m_display, name, False); }

    Display *m_display = nullptr;
};

/// Two displays side by side over the one X screen: 1 on the left half, 2 on the right.
class EwmhFullScreenWindowObserverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!server.isRunning())
            return;
        screens.setScreens({FakeScreenService::makeScreen(1, {{0, 0}, {640, 800}}),
                            FakeScreenService::makeScreen(2, {{640, 0}, {640, 800}})});
    }

    std::unique_ptr<EwmhFullScreenWindowObserver> startObserver()
    {
        auto observer = std::make_unique<EwmhFullScreenWindowObserver>(
            queue, screens, [] { return core::Rect{{0, 0}, {1280, 800}}; }, server.displayName());
        changes = observer->observeChanges([this] {
            allOnMainThread = allOnMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
            ++changeCount;
        });
        return observer;
    }

    bool waitFor(const EwmhFullScreenWindowObserver &observer, const std::optional<FullScreenWindow> &expected)
    {
        return platform::testsupport::waitUntil([&] { return observer.activeFullScreenWindow() == expected; }, 30000);
    }

    XvfbServer server;
    FakeScreenService screens;
    QtMainQueue queue;
    core::Subscription changes;
    int changeCount = 0;
    bool allOnMainThread = true;
};

TEST_F(EwmhFullScreenWindowObserverTest, FollowsTheActiveWindowIntoAndOutOfFullScreenOnItsDisplay)
{
    ONDREL_REQUIRE_XVFB(server);
    FakeWindowManager wm(server.displayName());
    ASSERT_TRUE(wm.isConnected());
    // In full-screen mode on the right display and active before the observer starts.
    const Window video = wm.createWindow(640, 0, 640, 800);
    wm.setFullScreen(video, true);
    wm.activate(video);

    auto observer = startObserver();
    ASSERT_TRUE(observer->isListening());
    const FullScreenWindow onRight{video, {{640, 0}, {640, 800}}, 2u};
    ASSERT_TRUE(waitFor(*observer, onRight)) << "the window already active is reported first";

    wm.setFullScreen(video, false);
    EXPECT_TRUE(waitFor(*observer, std::nullopt)) << "left full-screen mode";
    wm.setFullScreen(video, true);
    ASSERT_TRUE(waitFor(*observer, onRight));

    // Moved to the left display (the geometry follows, y counted from the bottom).
    wm.moveResize(video, 0, 0, 640, 800);
    EXPECT_TRUE(waitFor(*observer, FullScreenWindow{video, {{0, 0}, {640, 800}}, 1u}));

    // Another window becoming active ends it; coming back brings it back.
    const Window editor = wm.createWindow(100, 100, 300, 200);
    wm.activate(editor);
    EXPECT_TRUE(waitFor(*observer, std::nullopt)) << "lost activation";
    wm.activate(video);
    ASSERT_TRUE(waitFor(*observer, FullScreenWindow{video, {{0, 0}, {640, 800}}, 1u}));
    EXPECT_TRUE(allOnMainThread);
}

TEST_F(EwmhFullScreenWindowObserverTest, OwnWindowsLeaveTheReportAndAClosedWindowEndsIt)
{
    ONDREL_REQUIRE_XVFB(server);
    FakeWindowManager wm(server.displayName());
    ASSERT_TRUE(wm.isConnected());
    auto observer = startObserver();
    ASSERT_TRUE(observer->isListening());

    const Window video = wm.createWindow(0, 0, 640, 800);
    wm.setFullScreen(video, true);
    wm.activate(video);
    const FullScreenWindow onLeft{video, {{0, 0}, {640, 800}}, 1u};
    ASSERT_TRUE(waitFor(*observer, onLeft));

    // The hub's own panel taking the keyboard is not another application.
    const Window panel = wm.createWindow(300, 0, 200, 32);
    wm.setPid(panel, static_cast<unsigned long>(::getpid()));
    wm.activate(panel);
    // A later change of the watched window still arrives, so the panel's activation was handled before it.
    wm.moveResize(video, 0, 0, 640, 790);
    ASSERT_TRUE(waitFor(*observer, FullScreenWindow{video, {{0, 10}, {640, 790}}, 1u}));

    const int before = changeCount;
    wm.destroy(video);
    EXPECT_TRUE(waitFor(*observer, std::nullopt)) << "the window closed";
    EXPECT_EQ(changeCount, before + 1);
}

TEST_F(EwmhFullScreenWindowObserverTest, WithoutADisplayNothingIsReported)
{
    QtMainQueue queue;
    FakeScreenService screens;
    EwmhFullScreenWindowObserver observer(queue, screens, [] { return core::Rect{}; }, ":987654");
    EXPECT_FALSE(observer.isListening());
    EXPECT_EQ(observer.activeFullScreenWindow(), std::nullopt);
}

} // namespace
