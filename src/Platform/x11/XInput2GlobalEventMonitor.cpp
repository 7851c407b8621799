/*
 * Turns raw XInput2 presses and motion into signals emitted on the main queue. On the listener
 * thread, the handler takes what it needs from the event, asks the server where the pointer is,
 * and posts a closure with plain numbers. On the main queue, that closure converts the position
 * and emits the signal. Closures hold `self` weakly and the destructor clears the pointer in it,
 * so a delivery still queued when the monitor goes does nothing.
 */
#include "Platform/x11/XInput2GlobalEventMonitor.h"

#include "Platform/Logger.h"
#include "Platform/MainQueue.h"
#include "Platform/x11/X11ListenerThread.h"
#include "Platform/x11/X11Properties.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <atomic>
#include <mutex>

namespace ferrick::platform {

struct XInput2GlobalEventMonitor::Private {
    MainQueue &queue;
    std::function<core::Point(double, double)> convert;
    core::Signal<const GlobalMouseEvent &> mouseDown;
    core::Signal<const GlobalMouseEvent &> mouseMoved;
    /// Observers of moves on the main thread; the listener thread reads it.
    std::atomic<int> moveObservers{0};
    // Lets queued deliveries find out that the monitor has gone.
    std::shared_ptr<Private *> self = std::make_shared<Private *>(this);
    int xiOpcode = 0;
    std::unique_ptr<x11::X11ListenerThread> thread;

    Private(MainQueue &queue, std::function<core::Point(double, double)> convert)
        : queue(queue)
        , convert(std::move(convert))
    {
    }

    bool setup(Display *display)
    {
        const std::optional<int> opcode = x11::selectRawInput(display, {XI_RawButtonPress, XI_RawMotion});
        if (!opcode)
            return false;
        // Kept to tell XInput2's events from those of other extensions, which arrive as
        // GenericEvent too.
        xiOpcode = *opcode;
        // Xlib buffers requests; without the flush the selection could sit unsent while the thread
        // waits for events.
        XFlush(display);
        return true;
    }

    // On the listener thread: one position per burst of moves (a move with
    // another queued behind it is skipped), only while someone observes.
    void handleMotion(Display *display)
    {
        // Checked first, so motion that nobody observes costs no round trip to the server.
        if (moveObservers.load() == 0)
            return;
        // QueuedAlready counts only events Xlib has already read, so this neither blocks nor
        // touches the connection. The peek leaves the event queued: of three moves in a row the
        // first two return here and the third asks for the position. A press next in the queue
        // does not suppress the move before it.
        if (XEventsQueued(display, QueuedAlready) > 0) {
            XEvent next;
            XPeekEvent(display, &next);
            if (next.type == GenericEvent && next.xcookie.extension == xiOpcode && next.xcookie.evtype == XI_RawMotion)
                return;
        }
        Window root = 0, child = 0;
        int rootX = 0, rootY = 0, winX = 0, winY = 0;
        unsigned int mask = 0;
        // False when the pointer is on another screen than this root; the move is then dropped.
        if (!XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &winX, &winY, &mask))
            return;
        std::weak_ptr<Private *> weak = self;
        queue.post([weak, rootX, rootY] {
            const auto alive = weak.lock();
            if (!alive || !*alive)
                return;
            Private *d = *alive;
            // Button 0 marks a move, as no button is involved.
            d->mouseMoved.emit(GlobalMouseEvent{0, d->convert(rootX, rootY)});
        });
    }

    // On the listener thread.
    void handle(Display *display, XEvent &event)
    {
        if (event.type != GenericEvent || event.xcookie.extension != xiOpcode)
            return;
        if (!XGetEventData(display, &event.xcookie))
            return;
        // Copied out here because the event data is gone after XFreeEventData, which has to follow
        // each successful XGetEventData.
        int button = 0;
        std::uint32_t time = 0;
        const bool motion = event.xcookie.evtype == XI_RawMotion;
        if (event.xcookie.evtype == XI_RawButtonPress) {
            button = static_cast<XIRawEvent *>(event.xcookie.data)->detail;
            time = std::uint32_t(static_cast<XIRawEvent *>(event.xcookie.data)->time);
        }
        XFreeEventData(display, &event.xcookie);
        if (motion) {
            handleMotion(display);
            return;
        }
        // Buttons 4–7 are wheel steps, not presses.
        if (button == 0 || (button >= 4 && button <= 7))
            return;
        // The position is asked for separately, so it is where the pointer is at this query, which
        // can be slightly after the press.
        Window root = 0, child = 0;
        int rootX = 0, rootY = 0, winX = 0, winY = 0;
        unsigned int mask = 0;
        XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &winX, &winY, &mask);
        std::weak_ptr<Private *> weak = self;
        queue.post([weak, button, rootX, rootY, time] {
            const auto alive = weak.lock();
            if (!alive || !*alive)
                return;
            Private *d = *alive;
            d->mouseDown.emit(GlobalMouseEvent{button, d->convert(rootX, rootY), time});
        });
    }
};

XInput2GlobalEventMonitor::XInput2GlobalEventMonitor(MainQueue &mainQueue,
                                                     std::function<core::Point(double, double)> toHubCoordinates)
    : d(std::make_unique<Private>(mainQueue, std::move(toHubCoordinates)))
{
    Private *p = d.get();
    d->thread = std::make_unique<x11::X11ListenerThread>([p](Display *display) { return p->setup(display); },
                                                         [p](Display *display, XEvent &e) { p->handle(display, e); });
    if (!d->thread->isListening())
        Logger(QStringLiteral("app.ferrick.platform"), QStringLiteral("platform.events.x11"))
            .error(QStringLiteral("global mouse monitor unavailable: no display or no XInput2"));
}

// Must run on the thread that runs the main queue's deliveries: they read the pointer in `self`
// without a lock, so clearing it from elsewhere could race with one in progress.
XInput2GlobalEventMonitor::~XInput2GlobalEventMonitor()
{
    *d->self = nullptr;
    d->thread.reset(); // joined before the rest goes
}

bool XInput2GlobalEventMonitor::isAvailable() const
{
    return d->thread && d->thread->isListening();
}

core::Subscription XInput2GlobalEventMonitor::observeMouseDown(std::function<void(const GlobalMouseEvent &)> handler)
{
    return d->mouseDown.connect(std::move(handler));
}

} // namespace ferrick::platform

namespace ferrick::platform {

core::Subscription XInput2GlobalEventMonitor::observeMouseMoved(std::function<void(const GlobalMouseEvent &)> handler)
{
    // Raised before connecting, so the listener thread is already passing moves on when the
    // handler is in place.
    ++d->moveObservers;
    core::Subscription inner = d->mouseMoved.connect(std::move(handler));
    // Weak, because the subscription may outlive the monitor; the count is then left alone.
    std::weak_ptr<Private *> weak = d->self;
    auto held = std::make_shared<core::Subscription>(std::move(inner));
    // Disconnects the handler, then lowers the count. With two observers, dropping one leaves 1
    // and moves go on; dropping the second gives 0 and the position queries stop.
    return core::Subscription([weak, held] {
        held->reset();
        if (const auto alive = weak.lock(); alive && *alive)
            --(*alive)->moveObservers;
    });
}

} // namespace ferrick::platform
