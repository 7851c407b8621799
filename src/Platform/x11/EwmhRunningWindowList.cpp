#include "Platform/x11/EwmhRunningWindowList.h"

#include "Platform/x11/X11ListenerThread.h"
#include "Platform/x11/X11Properties.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <mutex>

namespace ferrick::platform {

struct EwmhRunningWindowList::Private {
    Atom clientList = None;
    Atom wmPid = None;
    Atom windowType = None;
    Atom typeNormal = None;
    Atom typeDialog = None;
    Atom wmState = None;
    Atom skipTaskbar = None;
    mutable std::mutex mutex;
    std::vector<ClientWindow> windows;
    std::unique_ptr<x11::X11ListenerThread> thread;

    bool setup(Display *display)
    {
        clientList = XInternAtom(display, "_NET_CLIENT_LIST", False);
        wmPid = XInternAtom(display, "_NET_WM_PID", False);
        windowType = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
        typeNormal = XInternAtom(display, "_NET_WM_WINDOW_TYPE_NORMAL", False);
        typeDialog = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
        wmState = XInternAtom(display, "_NET_WM_STATE", False);
        skipTaskbar = XInternAtom(display, "_NET_WM_STATE_SKIP_TASKBAR", False);
        XSelectInput(display, DefaultRootWindow(display), PropertyChangeMask);
        read(display);
        XFlush(display);
        return true;
    }

    void handle(Display *display, XEvent &event)
    {
        if (event.type == PropertyNotify && event.xproperty.atom == clientList)
            read(display);
    }

    ClientWindow describe(Display *display, Window window) const
    {
        ClientWindow client;
        if (const auto pid = x11::readLongProperty(display, window, wmPid, XA_CARDINAL); pid && *pid > 0)
            client.pid = qint64(*pid);
        XClassHint hint{nullptr, nullptr};
        if (XGetClassHint(display, window, &hint)) {
            client.wmInstance = QString::fromLocal8Bit(hint.res_name ? hint.res_name : "");
            client.wmClass = QString::fromLocal8Bit(hint.res_class ? hint.res_class : "");
            if (hint.res_name)
                XFree(hint.res_name);
            if (hint.res_class)
                XFree(hint.res_class);
        }
        // A window without a type is normal (EWMH); a dock, desktop, toolbar … is not.
        const std::vector<unsigned long> types = x11::readLongList(display, window, windowType, XA_ATOM);
        const bool normal = types.empty() || types.front() == typeNormal || types.front() == typeDialog;
        bool skipped = false;
        for (const unsigned long state : x11::readLongList(display, window, wmState, XA_ATOM))
            skipped = skipped || state == skipTaskbar;
        client.isRegular = normal && !skipped;
        return client;
    }

    void read(Display *display)
    {
        // A client that closes while it is read answers BadWindow, which the
        // listener thread's trap turns into empty properties.
        std::vector<ClientWindow> result;
        for (const unsigned long window : x11::readLongList(display, DefaultRootWindow(display), clientList, XA_WINDOW))
            result.push_back(describe(display, Window(window)));
        std::lock_guard guard(mutex);
        windows = std::move(result);
    }
};

EwmhRunningWindowList::EwmhRunningWindowList()
    : d(std::make_unique<Private>())
{
    Private *p = d.get();
    d->thread = std::make_unique<x11::X11ListenerThread>([p](Display *display) { return p->setup(display); },
                                                         [p](Display *display, XEvent &e) { p->handle(display, e); });
}

EwmhRunningWindowList::~EwmhRunningWindowList()
{
    d->thread.reset();
}

bool EwmhRunningWindowList::isListening() const
{
    return d->thread && d->thread->isListening();
}

std::vector<ClientWindow> EwmhRunningWindowList::clientWindows() const
{
    std::lock_guard guard(d->mutex);
    return d->windows;
}

} // namespace ferrick::platform
