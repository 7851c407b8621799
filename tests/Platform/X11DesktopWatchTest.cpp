// The docks and the compositor on a private Xvfb, as the desktop watch reads
// them on its thread and as the screen service answers for them. No window
// manager runs: the test plays its part (the client list, the frames it puts
// clients in, the compositor selection) on a connection of its own.
#include "Platform/x11/QtScreenService.h"
#include "Platform/x11/X11DesktopWatch.h"

#include "DefaultsTestSupport.h"
#include "EnvironmentGuard.h"
#include "XvfbServer.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// GoogleTest before Xlib, whose macros (None, Bool, Status) break its headers.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <signal.h>

using namespace ferrick;
using namespace ferrick::platform;
using ferrick::testsupport::XvfbServer;
using Dock = x11::X11DesktopWatch::Dock;
using Reading = x11::X11DesktopWatch::Reading;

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

    Window createWindow(int x, int y, unsigned width, unsigned height, const char *type = nullptr,
                        Window parent = 0)
    {
        const Window window = XCreateSimpleWindow(m_display, parent ? parent : root(), x, y, width, height, 0, 0, 0);
        if (type)
            setType(window, type);
        XMapWindow(m_display, window);
        XSync(m_display, False);
        return window;
    }
    void setType(Window window, const char *type)
    {
        const Atom value = atom(type);
        XChangeProperty(m_display, window, atom("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(&value), 1);
        XSync(m_display, False);
    }
    void setHidden(Window window, bool hidden)
    {
        const Atom value = atom("_NET_WM_STATE_HIDDEN");
        XChangeProperty(m_display, window, atom("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(&value), hidden ? 1 : 0);
        XSync(m_display, False);
    }
    void setClients(const std::vector<Window> &clients)
    {
        std::vector<unsigned long> values(clients.begin(), clients.end());
        XChangeProperty(m_display, root(), atom("_NET_CLIENT_LIST"), XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(values.data()), int(values.size()));
        XSync(m_display, False);
    }
    void move(Window window, int x, int y)
    {
        XMoveWindow(m_display, window, x, y);
        XSync(m_display, False);
    }
    /// Moves a frame and tells its client where it now is, as a window
    /// manager does (a synthetic ConfigureNotify in root coordinates).
    void moveFrame(Window frame, Window client, int x, int y, int width, int height)
    {
        XMoveWindow(m_display, frame, x, y);
        XEvent event{};
        event.xconfigure.type = ConfigureNotify;
        event.xconfigure.event = client;
        event.xconfigure.window = client;
        event.xconfigure.x = x;
        event.xconfigure.y = y;
        event.xconfigure.width = width;
        event.xconfigure.height = height;
        XSendEvent(m_display, client, False, StructureNotifyMask, &event);
        XSync(m_display, False);
    }
    void unmap(Window window)
    {
        XUnmapWindow(m_display, window);
        XSync(m_display, False);
    }
    void map(Window window)
    {
        XMapWindow(m_display, window);
        XSync(m_display, False);
    }
    /// Takes or gives up the compositor's selection.
    void setCompositing(Window owner)
    {
        XSetSelectionOwner(m_display, atom("_NET_WM_CM_S0"), owner, CurrentTime);
        XSync(m_display, False);
    }

private:
    Window root() const { return DefaultRootWindow(m_display); }
    Atom atom(const char *name) { return XInternAtom(m_display, name, False); }

    Display *m_display = nullptr;
};

/// The watch's latest reading, taken on its thread.
class Readings
{
public:
    x11::X11DesktopWatch::Changed sink()
    {
        return [this](const Reading &now) {
            const std::lock_guard guard(m_lock);
            m_last = now;
            ++m_count;
        };
    }
    bool waitFor(const Reading &expected)
    {
        return platform::testsupport::waitUntil([&] { return last() == expected; }, 30000);
    }
    std::optional<Reading> last() const
    {
        const std::lock_guard guard(m_lock);
        return m_last;
    }
    int count() const
    {
        const std::lock_guard guard(m_lock);
        return m_count;
    }
private:
    mutable std::mutex m_lock;
    std::optional<Reading> m_last;
    int m_count = 0;
};

TEST(X11DesktopWatchTest, FollowsTheDocksOfTheClientListWhereverTheyGo)
{
    XvfbServer server;
    ONDREL_REQUIRE_XVFB(server);
    FakeWindowManager wm(server.displayName());
    ASSERT_TRUE(wm.isConnected());
    // A dock along the bottom edge (it reserves no room) and an ordinary window.
    const Window editor = wm.createWindow(100, 100, 400, 300);
    const Window dock = wm.createWindow(400, 752, 480, 48, "_NET_WM_WINDOW_TYPE_DOCK");
    const Window stray = wm.createWindow(0, 0, 1280, 30, "_NET_WM_WINDOW_TYPE_DOCK"); // not managed
    wm.setClients({editor, dock});
    (void)stray;

    Readings readings;
    x11::X11DesktopWatch watch(readings.sink(), server.displayName());
    ASSERT_TRUE(watch.isListening());
    // The first reading is there once the watch is built.
    EXPECT_EQ(readings.last(), (Reading{{Dock{QRect(400, 752, 480, 48), true}}, false}));

    wm.move(dock, 0, 752);
    EXPECT_TRUE(readings.waitFor(Reading{{Dock{QRect(0, 752, 480, 48), true}}, false})) << "moved by itself";
    wm.setHidden(dock, true);
    EXPECT_TRUE(readings.waitFor(Reading{{Dock{QRect(0, 752, 480, 48), false}}, false})) << "hidden";
    wm.setHidden(dock, false);
    ASSERT_TRUE(readings.waitFor(Reading{{Dock{QRect(0, 752, 480, 48), true}}, false}));
    wm.unmap(dock);
    EXPECT_TRUE(readings.waitFor(Reading{{Dock{QRect(0, 752, 480, 48), false}}, false})) << "unmapped";
    wm.map(dock);
    ASSERT_TRUE(readings.waitFor(Reading{{Dock{QRect(0, 752, 480, 48), true}}, false}));

    // A client that becomes a dock after it was listed, then a dock in a
    // frame the window manager made and moves.
    wm.setType(editor, "_NET_WM_WINDOW_TYPE_DOCK");
    EXPECT_TRUE(readings.waitFor(
        Reading{{Dock{QRect(100, 100, 400, 300), true}, Dock{QRect(0, 752, 480, 48), true}}, false}));
    const Window frame = wm.createWindow(1232, 200, 48, 400);
    const Window framed = wm.createWindow(0, 10, 48, 390, "_NET_WM_WINDOW_TYPE_DOCK", frame);
    wm.setClients({dock, framed});
    EXPECT_TRUE(readings.waitFor(
        Reading{{Dock{QRect(0, 752, 480, 48), true}, Dock{QRect(1232, 210, 48, 390), true}}, false}))
        << "the client left the list; the framed one is in root coordinates";
    wm.moveFrame(frame, framed, 1232, 100, 48, 390);
    EXPECT_TRUE(readings.waitFor(
        Reading{{Dock{QRect(0, 752, 480, 48), true}, Dock{QRect(1232, 110, 48, 390), true}}, false}))
        << "the frame moved";

    // The compositor comes and goes.
    const Window manager = wm.createWindow(-10, -10, 1, 1);
    wm.setCompositing(manager);
    EXPECT_TRUE(readings.waitFor(
        Reading{{Dock{QRect(0, 752, 480, 48), true}, Dock{QRect(1232, 110, 48, 390), true}}, true}));
    wm.setCompositing(0);
    EXPECT_TRUE(readings.waitFor(
        Reading{{Dock{QRect(0, 752, 480, 48), true}, Dock{QRect(1232, 110, 48, 390), true}}, false}));

    wm.setClients({});
    EXPECT_TRUE(readings.waitFor(Reading{{}, false}));
    // Only changes are reported: a client list written again the same is not one.
    const int before = readings.count();
    wm.setClients({});
    wm.move(dock, 0, 700);
    wm.setCompositing(manager);
    ASSERT_TRUE(readings.waitFor(Reading{{}, true}));
    EXPECT_EQ(readings.count(), before + 1);
}

TEST(X11DesktopWatchTest, WithoutADisplayNothingIsRead)
{
    Readings readings;
    x11::X11DesktopWatch watch(readings.sink(), ":987654");
    EXPECT_FALSE(watch.isListening());
    EXPECT_EQ(readings.last(), std::nullopt);
}

/// Stops the X server (as a server too busy to answer) until destroyed, or
/// until `patience` passed: then it lets the server go on and notes that it
/// had to.
class StoppedServer
{
public:
    StoppedServer(pid_t server, std::chrono::seconds patience)
        : m_server(server)
    {
        ::kill(m_server, SIGSTOP);
        m_watchdog = std::thread([this, patience] {
            std::unique_lock guard(m_lock);
            if (!m_done.wait_for(guard, patience, [this] { return m_finished; })) {
                m_hadToResume = true;
                ::kill(m_server, SIGCONT);
            }
        });
    }
    ~StoppedServer()
    {
        {
            const std::lock_guard guard(m_lock);
            m_finished = true;
        }
        m_done.notify_all();
        m_watchdog.join();
        ::kill(m_server, SIGCONT);
    }
    bool hadToResume()
    {
        const std::lock_guard guard(m_lock);
        return m_hadToResume;
    }

private:
    pid_t m_server;
    std::mutex m_lock;
    std::condition_variable m_done;
    bool m_finished = false;
    bool m_hadToResume = false;
    std::thread m_watchdog;
};

TEST(QtScreenServiceDesktopTest, DocksAndCompositorAreAnsweredWithoutAskingTheServer)
{
    XvfbServer server;
    ONDREL_REQUIRE_XVFB(server);
    FakeWindowManager wm(server.displayName());
    ASSERT_TRUE(wm.isConnected());
    const Window dock = wm.createWindow(400, 752, 480, 48, "_NET_WM_WINDOW_TYPE_DOCK");
    wm.setClients({dock});
    wm.setCompositing(wm.createWindow(-10, -10, 1, 1));

    ferrick::testsupport::EnvironmentGuard environment;
    environment.set("DISPLAY", server.displayName());
    QtScreenService screens;
    const core::Rect primary = screens.primaryQtGeometry();
    const DockWindow expected{ScreenCoordinates::fromQt(400, 752, 480, 48, primary), true};
    ASSERT_TRUE(platform::testsupport::waitUntil([&] { return screens.dockWindows() == std::vector{expected}; }));
    wm.move(dock, 0, 752);
    const DockWindow moved{ScreenCoordinates::fromQt(0, 752, 480, 48, primary), true};
    ASSERT_TRUE(platform::testsupport::waitUntil([&] { return screens.dockWindows() == std::vector{moved}; }));

    // A 1280 x 800 screen (y up) whose work area runs under the dock.
    ScreenInfo screen;
    screen.frame = ScreenCoordinates::fromQt(0, 0, 1280, 800, primary);
    {
        // The server answers nothing now: what is asked is answered from
        // what was read before, at once.
        StoppedServer stopped(server.pid(), std::chrono::seconds(10));
        const std::vector<DockWindow> docks = screens.dockWindows();
        const core::Rect room = screens.roomForWindows(screen);
        const bool composited = screens.hasCompositor();
        ASSERT_FALSE(stopped.hadToResume()) << "the main thread waited for the X server";
        EXPECT_EQ(docks, std::vector{moved});
        EXPECT_EQ(room, (core::Rect{{screen.frame.minX(), screen.frame.minY() + 48}, {1280, 752}}))
            << "the band of the dock that keeps no room is left out";
        EXPECT_TRUE(composited);
    }
}

} // namespace
