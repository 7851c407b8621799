/*
 * Turns changes of the active window into process ids delivered on the main queue. The listener
 * thread reads the starting window in setup and later ones in handle, and both pass it to report.
 * That looks up the process there, where the X connection lives, and posts a closure that stores
 * the result and emits both signals. Only the closure writes the stored value, so frontApplication
 * reads it without a lock.
 */
#include "Platform/x11/EwmhFrontApplicationObserver.h"

#include "Platform/MainQueue.h"
#include "Platform/x11/X11ListenerThread.h"
#include "Platform/x11/X11Properties.h"
#include "Platform/x11/X11WindowProcessReader.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace ferrick::platform {

struct EwmhFrontApplicationObserver::Private {
    MainQueue &queue;
    core::Signal<qint64> activated;
    core::Signal<const FrontActivation &> timedActivated;
    std::optional<qint64> front; // main thread
    // A shared cell holding this object's address. Queued closures keep only a weak reference and
    // check both the cell and the pointer in it, so a report that runs after destruction does
    // nothing.
    std::shared_ptr<Private *> self = std::make_shared<Private *>(this);
    Atom activeWindow = None;
    std::optional<x11::X11WindowProcessReader> processes;
    unsigned long lastActive = 0;
    std::unique_ptr<x11::X11ListenerThread> thread;

    explicit Private(MainQueue &queue)
        : queue(queue)
    {
    }

    bool setup(Display *display)
    {
        activeWindow = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
        processes.emplace(display);
        // Selected before the first read, so a change that falls between the two still arrives as
        // an event.
        XSelectInput(display, DefaultRootWindow(display), PropertyChangeMask);
        lastActive = x11::readLongProperty(display, DefaultRootWindow(display), activeWindow, XA_WINDOW).value_or(0);
        XFlush(display);
        // Property changes only tell what comes next: the window already
        // active is read once and reported first.
        if (lastActive != 0)
            report(display, lastActive, 0);
        return true;
    }

    void report(Display *display, unsigned long window, std::uint32_t time)
    {
        const qint64 value = processes->processOf(display, window).value_or(-1);
        std::weak_ptr<Private *> weak = self;
        queue.post([weak, value, time, window] {
            const auto alive = weak.lock();
            if (!alive || !*alive)
                return;
            (*alive)->front = value;
            (*alive)->activated.emit(value);
            (*alive)->timedActivated.emit(FrontActivation{value, time, quint64(window)});
        });
    }

    void handle(Display *display, XEvent &event)
    {
        if (event.type != PropertyNotify || event.xproperty.atom != activeWindow)
            return;
        const unsigned long active = x11::readLongProperty(display, DefaultRootWindow(display), activeWindow, XA_WINDOW).value_or(0);
        // Losing the active window is remembered but not reported, so the front process stays as
        // it was. With windows A, none, A, the second A differs from the stored 0 and is reported
        // again.
        if (active == lastActive || active == 0) {
            lastActive = active;
            return;
        }
        lastActive = active;
        report(display, active, std::uint32_t(event.xproperty.time));
    }
};

EwmhFrontApplicationObserver::EwmhFrontApplicationObserver(MainQueue &mainQueue)
    : d(std::make_unique<Private>(mainQueue))
{
    Private *p = d.get();
    d->thread = std::make_unique<x11::X11ListenerThread>([p](Display *display) { return p->setup(display); },
                                                         [p](Display *display, XEvent &e) { p->handle(display, e); });
}

EwmhFrontApplicationObserver::~EwmhFrontApplicationObserver()
{
    *d->self = nullptr;
    // The cell is cleared first to silence queued reports; then the thread goes, while the Private
    // its callbacks point to still exists.
    d->thread.reset();
}

bool EwmhFrontApplicationObserver::isListening() const
{
    return d->thread && d->thread->isListening();
}

core::Subscription EwmhFrontApplicationObserver::observeActivation(std::function<void(qint64)> handler)
{
    return d->activated.connect(std::move(handler));
}

core::Subscription EwmhFrontApplicationObserver::observeTimedActivation(std::function<void(const FrontActivation &)> handler)
{
    return d->timedActivated.connect(std::move(handler));
}

std::optional<qint64> EwmhFrontApplicationObserver::frontApplication() const
{
    return d->front;
}

} // namespace ferrick::platform
