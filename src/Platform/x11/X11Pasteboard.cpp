#include "Platform/x11/X11Pasteboard.h"

#include "Platform/x11/X11Properties.h"

#include "Platform/Logger.h"
#include "Platform/x11/X11ErrorTrap.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/Xfixes.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace ferrick::platform {

namespace {

using Clock = std::chrono::steady_clock;

// By value: its listener thread may log while exit() destroys function statics.
Logger logger()
{
    return Logger(QStringLiteral("app.ferrick.platform"), QStringLiteral("platform.pasteboard.x11"));
}

/// Largest piece Ondrel puts into one property when serving; bigger content
/// goes through INCR.
constexpr qint64 servedChunkBytes = 256 * 1024;
/// A requestor that stops taking INCR pieces for this long is dropped.
constexpr auto servedTransferIdle = std::chrono::seconds(10);
/// How long write() waits for the owner thread to hold the new ownership.
constexpr auto ownershipWait = std::chrono::seconds(2);
/// TARGETS answers longer than this are not a list of targets.
constexpr qint64 maxTargetsBytes = 64 * 1024;

struct Atoms {
    Atom clipboard = None, primary = None, targets = None, timestamp = None, incr = None, utf8 = None, text = None,
         clipboardManager = None, netWmPid = None, transfer = None, serverTime = None;

    void load(Display *display)
    {
        const char *names[] = {"CLIPBOARD", "PRIMARY", "TARGETS", "TIMESTAMP", "INCR", "UTF8_STRING", "TEXT",
                               "CLIPBOARD_MANAGER", "_NET_WM_PID", "_ONDREL_SELECTION", "_ONDREL_SERVER_TIME"};
        Atom values[std::size(names)];
        XInternAtoms(display, const_cast<char **>(names), int(std::size(names)), False, values);
        Atom *fields[] = {&clipboard, &primary,          &targets,  &timestamp, &incr,      &utf8,
                          &text,      &clipboardManager, &netWmPid, &transfer,  &serverTime};
        for (std::size_t i = 0; i < std::size(names); ++i)
            *fields[i] = values[i];
    }
};

/// Meta targets that name no content; left out of the listed types.
bool isMetaTarget(const QString &type)
{
    return type == QLatin1String("TARGETS") || type == QLatin1String("TIMESTAMP")
        || X11Pasteboard::isForbiddenTarget(type);
}

/// Waits until the connection has data or the deadline passes.
bool waitReadable(Display *display, Clock::time_point deadline)
{
    for (;;) {
        if (XPending(display) > 0)
            return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        const int rc = ::poll(&fd, 1, int(std::min<long long>(left, 60000)));
        if (rc > 0 && (fd.revents & (POLLERR | POLLHUP)))
            return false;
    }
}

/// Property bytes as sent: 32-bit items come back from Xlib as longs and are
/// packed to 4 bytes again.
QByteArray propertyBytes(const unsigned char *data, int format, unsigned long items)
{
    if (!data)
        return {};
    if (format == 32) {
        QByteArray out;
        out.resize(qsizetype(items * 4));
        const auto *longs = reinterpret_cast<const unsigned long *>(data);
        for (unsigned long i = 0; i < items; ++i) {
            const quint32 v = quint32(longs[i]);
            std::memcpy(out.data() + i * 4, &v, 4);
        }
        return out;
    }
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(items * (format / 8)));
}

bool isBefore(Time a, Time b)
{
    // Server times are 32-bit milliseconds that wrap after about 49 days;
    // compare as a signed difference.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b)) < 0;
}

} // namespace

bool X11Pasteboard::isForbiddenTarget(const QString &type)
{
    return type == QLatin1String("DELETE") || type == QLatin1String("MULTIPLE")
        || type.startsWith(QLatin1String("INSERT_")) || type == QLatin1String("SAVE_TARGETS")
        || type == QLatin1String("_NET_WM_PID") || type == QLatin1String("ATOM_PAIR");
}

// ---------------------------------------------------------------------------
// The reader: one thread, one connection, one read at a time.

class PasteboardReaderThread
{
public:
    explicit PasteboardReaderThread(const QByteArray &displayName)
    {
        x11::installErrorHandler();
        // The connection is made on the reader's own thread, so the program's
        // start does not wait for it; a read queued meanwhile waits its turn.
        m_thread = std::thread([this, displayName] {
            m_display = x11::openDisplay(displayName.isEmpty() ? nullptr : displayName.constData());
            if (m_display)
                m_atoms.load(m_display);
            run();
        });
    }

    ~PasteboardReaderThread()
    {
        {
            std::lock_guard guard(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        m_thread.join();
        if (m_display)
            XCloseDisplay(m_display);
    }

    PasteboardTypesRead readTypes(Clock::time_point deadline)
    {
        return submit<PasteboardTypesRead>([this, deadline] { return typesNow(deadline); });
    }

    PasteboardRead readData(const QString &type, Clock::time_point deadline, qint64 maxBytes)
    {
        if (X11Pasteboard::isForbiddenTarget(type) || type.isEmpty())
            return {PasteboardReadStatus::Refused, {}};
        return submit<PasteboardRead>([this, type, deadline, maxBytes] { return dataNow(type, deadline, maxBytes); });
    }

private:
    template<typename R>
    R submit(std::function<R()> job)
    {
        auto task = std::make_shared<std::packaged_task<R()>>(std::move(job));
        auto future = task->get_future();
        {
            std::lock_guard guard(m_mutex);
            m_jobs.push_back([task] { (*task)(); });
        }
        m_wake.notify_one();
        return future.get();
    }

    void run()
    {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock guard(m_mutex);
                m_wake.wait(guard, [this] { return m_stopping || !m_jobs.empty(); });
                if (m_jobs.empty())
                    break;
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            // Every job is bounded by its deadline, so queued jobs still get
            // their answer while the owner is stopping.
            job();
        }
        if (m_display && m_window) {
            XDestroyWindow(m_display, m_window);
            XSync(m_display, False);
        }
    }

    bool ensureWindow()
    {
        if (!m_display)
            return false;
        // Whatever an earlier, abandoned read left queued is of no use now.
        while (XPending(m_display) > 0) {
            XEvent stale;
            XNextEvent(m_display, &stale);
        }
        if (m_window)
            return true;
        m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), -10, -10, 1, 1, 0, 0, 0);
        XSelectInput(m_display, m_window, PropertyChangeMask);
        return m_window != 0;
    }

    /// A read that gave up leaves the owner writing to this window; a fresh
    /// window keeps its late data out of the next read.
    void abandonWindow()
    {
        if (m_window)
            XDestroyWindow(m_display, m_window);
        m_window = 0;
        XFlush(m_display);
    }

    /// Waits for the first event that `matches`, discarding the others.
    template<typename Match>
    bool waitForEvent(Clock::time_point deadline, XEvent &out, Match matches)
    {
        while (waitReadable(m_display, deadline)) {
            while (XPending(m_display) > 0) {
                XNextEvent(m_display, &out);
                if (matches(out))
                    return true;
            }
        }
        return false;
    }

    PasteboardRead convert(Atom target, Clock::time_point deadline, qint64 maxBytes)
    {
        if (!ensureWindow())
            return {PasteboardReadStatus::Failed, {}};
        x11::X11ErrorTrap trap(m_display);
        if (XGetSelectionOwner(m_display, m_atoms.clipboard) == None)
            return {PasteboardReadStatus::NoOwner, {}};
        const Window window = m_window;
        const Atom property = m_atoms.transfer;
        XDeleteProperty(m_display, window, property);
        XConvertSelection(m_display, m_atoms.clipboard, target, property, window, CurrentTime);
        XFlush(m_display);
        XEvent event;
        const bool answered = waitForEvent(deadline, event, [&](const XEvent &e) {
            return e.type == SelectionNotify && e.xselection.requestor == window
                && e.xselection.selection == m_atoms.clipboard && e.xselection.target == target;
        });
        if (!answered) {
            abandonWindow();
            return {PasteboardReadStatus::TimedOut, {}};
        }
        if (event.xselection.property == None)
            return {PasteboardReadStatus::NotOffered, {}};

        const std::optional<PropertyHead> head = propertyHead(window, property);
        if (!head)
            return {PasteboardReadStatus::Failed, {}};
        if (head->type == m_atoms.incr)
            return readIncrementally(window, property, deadline, maxBytes);
        if (head->type == None)
            return {PasteboardReadStatus::Failed, {}};
        if (qint64(head->bytes) > maxBytes) {
            XDeleteProperty(m_display, window, property);
            XFlush(m_display);
            return {PasteboardReadStatus::TooLarge, {}};
        }
        return fetchAndDelete(window, property, head->bytes);
    }

    /// A property's type (None when it does not exist) and length in bytes.
    struct PropertyHead {
        Atom type = None;
        unsigned long bytes = 0;
    };

    /// Reads nothing of the property but its type and length; nullopt when the request fails.
    std::optional<PropertyHead> propertyHead(Window window, Atom property)
    {
        PropertyHead head;
        int format = 0;
        unsigned long items = 0;
        unsigned char *data = nullptr;
        if (XGetWindowProperty(m_display, window, property, 0, 0, False, AnyPropertyType, &head.type, &format, &items,
                               &head.bytes, &data)
            != Success)
            return std::nullopt;
        if (data)
            XFree(data);
        return head;
    }

    /// Reads the whole property (`bytes` long) and deletes it.
    PasteboardRead fetchAndDelete(Window window, Atom property, unsigned long bytes)
    {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char *data = nullptr;
        const long words = long((bytes + 3) / 4) + 1;
        if (XGetWindowProperty(m_display, window, property, 0, words, True, AnyPropertyType, &type, &format, &items,
                               &after, &data)
            != Success)
            return {PasteboardReadStatus::Failed, {}};
        PasteboardRead read{PasteboardReadStatus::Read, propertyBytes(data, format, items)};
        if (data)
            XFree(data);
        if (after != 0)
            read.status = PasteboardReadStatus::Failed; // changed while being read
        return read;
    }

    PasteboardRead readIncrementally(Window window, Atom property, Clock::time_point deadline, qint64 maxBytes)
    {
        // Deleting the INCR property asks the owner for the first piece.
        XDeleteProperty(m_display, window, property);
        XFlush(m_display);
        QByteArray whole;
        for (;;) {
            XEvent event;
            const bool arrived = waitForEvent(deadline, event, [&](const XEvent &e) {
                return e.type == PropertyNotify && e.xproperty.window == window && e.xproperty.atom == property
                    && e.xproperty.state == PropertyNewValue;
            });
            if (!arrived) {
                abandonWindow();
                return {PasteboardReadStatus::TimedOut, {}};
            }
            const std::optional<PropertyHead> head = propertyHead(window, property);
            if (!head) {
                abandonWindow();
                return {PasteboardReadStatus::Failed, {}};
            }
            if (head->type == None)
                continue; // our own delete raced the owner's; wait for the next value
            const unsigned long after = head->bytes;
            if (after == 0) {
                XDeleteProperty(m_display, window, property);
                XFlush(m_display);
                return {PasteboardReadStatus::Read, whole};
            }
            // The cap is checked before the piece is fetched, so an owner
            // streaming gigabytes costs at most one piece of memory.
            if (qint64(whole.size()) + qint64(after) > maxBytes) {
                abandonWindow();
                return {PasteboardReadStatus::TooLarge, {}};
            }
            const PasteboardRead piece = fetchAndDelete(window, property, after);
            XFlush(m_display);
            if (!piece.isRead()) {
                abandonWindow();
                return piece;
            }
            whole += piece.data;
        }
    }

    PasteboardRead dataNow(const QString &type, Clock::time_point deadline, qint64 maxBytes)
    {
        if (!m_display)
            return {PasteboardReadStatus::Failed, {}};
        const Atom target = XInternAtom(m_display, type.toLatin1().constData(), False);
        return convert(target, deadline, maxBytes);
    }

    PasteboardTypesRead typesNow(Clock::time_point deadline)
    {
        if (!m_display)
            return {PasteboardReadStatus::Failed, {}};
        const PasteboardRead raw = convert(m_atoms.targets, deadline, maxTargetsBytes);
        if (!raw.isRead())
            return {raw.status, {}};
        PasteboardTypesRead result{PasteboardReadStatus::Read, {}};
        const qsizetype count = raw.data.size() / 4;
        for (qsizetype i = 0; i < count; ++i) {
            quint32 atom = 0;
            std::memcpy(&atom, raw.data.constData() + i * 4, 4);
            const QString name = atomName(atom);
            if (!name.isEmpty() && !isMetaTarget(name) && !result.types.contains(name))
                result.types.append(name);
        }
        return result;
    }

    /// Atom names never change on a server, so each is asked once.
    QString atomName(Atom atom)
    {
        if (atom == None)
            return {};
        const auto cached = m_names.find(atom);
        if (cached != m_names.end())
            return cached->second;
        x11::X11ErrorTrap trap(m_display);
        char *name = XGetAtomName(m_display, atom);
        QString value;
        if (name) {
            value = QString::fromUtf8(name);
            XFree(name);
        }
        if (trap.errorCode() != 0)
            return {};
        m_names.emplace(atom, value);
        return value;
    }

    Display *m_display = nullptr;
    Window m_window = 0;
    Atoms m_atoms;
    std::unordered_map<Atom, QString> m_names;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
    std::thread m_thread;
};

// ---------------------------------------------------------------------------
// The owner: watches CLIPBOARD and serves Ondrel's own content.

class PasteboardOwnerThread
{
public:
    /// `counted` runs on the owner thread after each change is counted.
    PasteboardOwnerThread(const QByteArray &displayName, std::atomic<qint64> &changeCount,
                          std::atomic<qint64> &ownerPid, std::function<void()> counted)
        : m_changeCount(changeCount)
        , m_ownerPid(ownerPid)
        , m_counted(std::move(counted))
    {
        x11::installErrorHandler();
        m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        // The connection and the selection watch are set up on the owner's own
        // thread, so the program's start does not wait for the server's
        // answers; isAvailable() and write() wait until that is done.
        std::promise<bool> ready;
        m_ready = ready.get_future().share();
        m_thread = std::thread([this, displayName, ready = std::move(ready)]() mutable {
            const bool available = setUp(displayName);
            ready.set_value(available);
            if (available)
                run();
        });
    }

    ~PasteboardOwnerThread()
    {
        {
            std::lock_guard guard(m_mutex);
            m_stopping = true;
        }
        wake();
        m_thread.join();
        failPendingWrites();
        if (m_display)
            XCloseDisplay(m_display);
        if (m_wakeFd >= 0)
            ::close(m_wakeFd);
    }

    bool isAvailable() const { return m_ready.get(); }

    /// Hands the content to the owner thread; true once the server has the
    /// new ownership.
    bool write(std::vector<PasteboardRepresentation> item)
    {
        if (!isAvailable())
            return false;
        auto done = std::make_shared<std::promise<bool>>();
        auto future = done->get_future();
        {
            std::lock_guard guard(m_mutex);
            m_writes.push_back({std::move(item), done});
        }
        wake();
        if (future.wait_for(ownershipWait) != std::future_status::ready) {
            logger().error(QStringLiteral("the clipboard owner thread did not take ownership in time"));
            return false;
        }
        return future.get();
    }

private:
    struct WriteCommand {
        std::vector<PasteboardRepresentation> item;
        std::shared_ptr<std::promise<bool>> done;
    };

    struct ServedTransfer {
        Window requestor = 0;
        Atom property = None;
        Atom type = None;
        QByteArray data;
        qint64 offset = 0;
        Clock::time_point lastActivity;
    };

    void wake()
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(m_wakeFd, &one, sizeof one);
    }

    void failPendingWrites()
    {
        std::lock_guard guard(m_mutex);
        for (auto &command : m_writes)
            command.done->set_value(false);
        m_writes.clear();
    }

    void run()
    {
        pollfd fds[2] = {{ConnectionNumber(m_display), POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        for (;;) {
            {
                std::lock_guard guard(m_mutex);
                if (m_stopping)
                    break;
            }
            runWrites();
            while (XPending(m_display) > 0) {
                XEvent event;
                XNextEvent(m_display, &event);
                x11::X11ErrorTrap trap(m_display);
                handle(event);
            }
            dropIdleTransfers();
            const int timeout = m_transfers.empty() ? -1 : 1000;
            if (::poll(fds, 2, timeout) < 0)
                continue;
            if (fds[1].revents & POLLIN) {
                std::uint64_t value = 0;
                [[maybe_unused]] const auto got = ::read(m_wakeFd, &value, sizeof value);
            }
            if (fds[0].revents & (POLLERR | POLLHUP))
                break; // the server went away
        }
        failPendingWrites();
    }

    /// Connects, and watches CLIPBOARD's owner; false when the display cannot
    /// be used.
    bool setUp(const QByteArray &displayName)
    {
        m_display = x11::openDisplay(displayName.isEmpty() ? nullptr : displayName.constData());
        if (!m_display || m_wakeFd < 0)
            return false;
        int errorBase = 0;
        if (!XFixesQueryExtension(m_display, &m_fixesEventBase, &errorBase)) {
            logger().error(QStringLiteral("the display has no XFixes: clipboard changes cannot be seen"));
            return false;
        }
        int resEvent = 0, resError = 0;
        m_hasXRes = XResQueryExtension(m_display, &resEvent, &resError);
        m_atoms.load(m_display);
        m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), -10, -10, 1, 1, 0, 0, 0);
        XSelectInput(m_display, m_window, PropertyChangeMask);
        XFixesSelectSelectionInput(m_display, DefaultRootWindow(m_display), m_atoms.clipboard,
                                   XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask
                                       | XFixesSelectionClientCloseNotifyMask);
        {
            x11::X11ErrorTrap trap(m_display);
            const Window owner = XGetSelectionOwner(m_display, m_atoms.clipboard);
            m_ownerPid = owner == None ? -1 : processOf(owner);
        }
        XSync(m_display, False);
        return true;
    }

    void runWrites()
    {
        std::deque<WriteCommand> writes;
        {
            std::lock_guard guard(m_mutex);
            writes.swap(m_writes);
        }
        for (auto &command : writes)
            command.done->set_value(takeOwnership(std::move(command.item)));
    }

    /// The server's current time, from a zero-length append to our own window.
    Time serverTime()
    {
        XChangeProperty(m_display, m_window, m_atoms.serverTime, XA_STRING, 8, PropModeAppend, nullptr, 0);
        XEvent event;
        struct Match {
            Window window;
            Atom atom;
        } match{m_window, m_atoms.serverTime};
        XIfEvent(
            m_display, &event,
            [](Display *, XEvent *e, XPointer arg) -> Bool {
                const auto *m = reinterpret_cast<Match *>(arg);
                return e->type == PropertyNotify && e->xproperty.window == m->window && e->xproperty.atom == m->atom;
            },
            reinterpret_cast<XPointer>(&match));
        return event.xproperty.time;
    }

    bool takeOwnership(std::vector<PasteboardRepresentation> item)
    {
        x11::X11ErrorTrap trap(m_display);
        const Time now = serverTime();
        m_content.clear();
        for (auto &rep : item)
            m_content.push_back({XInternAtom(m_display, rep.type.toLatin1().constData(), False), std::move(rep.data)});
        const Window newOwner = m_content.empty() ? None : m_window;
        XSetSelectionOwner(m_display, m_atoms.clipboard, newOwner, now);
        // Clearing gives up only a primary selection Ondrel holds: the text
        // someone has just selected elsewhere is theirs.
        if (newOwner != None || XGetSelectionOwner(m_display, m_atoms.primary) == m_window)
            XSetSelectionOwner(m_display, m_atoms.primary, newOwner, now);
        const bool ok = XGetSelectionOwner(m_display, m_atoms.clipboard) == newOwner && trap.errorCode() == 0;
        if (!ok) {
            logger().error(QStringLiteral("could not take the clipboard"));
            m_content.clear();
            return false;
        }
        m_ownedSince = now;
        m_ownsClipboard = m_ownsPrimary = newOwner != None;
        m_ownerPid = -1;
        // Counted here, once the server has the new owner: a poll that sees
        // the new count reads the new content.
        ++m_changeCount;
        m_counted();
        return true;
    }

    void handle(XEvent &event)
    {
        if (event.type == m_fixesEventBase + XFixesSelectionNotify) {
            handleOwnerChange(*reinterpret_cast<XFixesSelectionNotifyEvent *>(&event));
            return;
        }
        switch (event.type) {
        case SelectionRequest:
            serve(event.xselectionrequest);
            break;
        case SelectionClear:
            if (event.xselectionclear.selection == m_atoms.clipboard)
                m_ownsClipboard = false;
            else if (event.xselectionclear.selection == m_atoms.primary)
                m_ownsPrimary = false;
            if (!m_ownsClipboard && !m_ownsPrimary)
                m_content.clear();
            break;
        case PropertyNotify:
            if (event.xproperty.state == PropertyDelete)
                continueTransfer(event.xproperty.window, event.xproperty.atom);
            break;
        default:
            break;
        }
    }

    void handleOwnerChange(const XFixesSelectionNotifyEvent &e)
    {
        if (e.selection != m_atoms.clipboard)
            return;
        if (e.subtype != XFixesSetSelectionOwnerNotify) {
            // The owner quit or closed its window; the clipboard is empty now,
            // which is no new copy.
            m_ownerPid = -1;
            return;
        }
        if (e.owner == m_window || e.owner == None)
            return; // Ondrel's own write, counted when it was made
        if (m_ownedSince != 0 && isBefore(e.selection_timestamp, m_ownedSince))
            return; // a notice from before Ondrel's own write, arriving late
        if (isClipboardManager(e.owner))
            return; // the clipboard manager keeping a quitting application's copy
        m_ownerPid = processOf(e.owner);
        ++m_changeCount;
        m_counted();
    }

    /// The clipboard manager announces itself by owning CLIPBOARD_MANAGER; a
    /// window of the same client taking CLIPBOARD is the manager at work.
    bool isClipboardManager(Window owner)
    {
        const Window manager = XGetSelectionOwner(m_display, m_atoms.clipboardManager);
        if (manager == None)
            return false;
        if (manager == owner)
            return true;
        const auto managerClient = clientOf(manager);
        return managerClient && managerClient == clientOf(owner);
    }

    /// The resource base of the client that created a window (X Resource).
    std::optional<XID> clientOf(Window window)
    {
        if (!m_hasXRes)
            return std::nullopt;
        XResClientIdSpec spec{window, XRES_CLIENT_ID_XID_MASK};
        long count = 0;
        XResClientIdValue *values = nullptr;
        std::optional<XID> client;
        if (XResQueryClientIds(m_display, 1, &spec, &count, &values) == Success) {
            if (count > 0)
                client = values[0].spec.client;
            XResClientIdsDestroy(count, values);
        }
        return client;
    }

    /// _NET_WM_PID of the owner window, or the process the X Resource
    /// extension knows for the window's client (hidden owner windows of
    /// toolkits carry no _NET_WM_PID).
    qint64 processOf(Window owner)
    {
        if (const auto pid = x11::readLongProperty(m_display, owner, m_atoms.netWmPid, XA_CARDINAL); pid && *pid > 0)
            return qint64(*pid);
        if (!m_hasXRes)
            return -1;
        return x11::resourceProcessId(m_display, owner).value_or(-1);
    }

    void serve(const XSelectionRequestEvent &request)
    {
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.display = m_display;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.time = request.time;
        reply.xselection.property = None;
        const Atom property = request.property != None ? request.property : request.target;
        const bool owned = request.owner == m_window && !m_content.empty()
            && ((request.selection == m_atoms.clipboard && m_ownsClipboard)
                || (request.selection == m_atoms.primary && m_ownsPrimary))
            && (request.time == CurrentTime || !isBefore(request.time, m_ownedSince));
        if (owned) {
            if (request.target == m_atoms.targets) {
                std::vector<long> atoms{long(m_atoms.targets), long(m_atoms.timestamp)};
                for (const auto &[atom, data] : m_content)
                    atoms.push_back(long(atom));
                XChangeProperty(m_display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<unsigned char *>(atoms.data()), int(atoms.size()));
                reply.xselection.property = property;
            } else if (request.target == m_atoms.timestamp) {
                long time = long(m_ownedSince);
                XChangeProperty(m_display, request.requestor, property, XA_INTEGER, 32, PropModeReplace,
                                reinterpret_cast<unsigned char *>(&time), 1);
                reply.xselection.property = property;
            } else {
                // MULTIPLE, DELETE and every target not offered are refused.
                for (const auto &[atom, data] : m_content) {
                    if (atom != request.target)
                        continue;
                    const Atom type = atom == m_atoms.text ? m_atoms.utf8 : atom;
                    if (data.size() > servedChunkBytes) {
                        XSelectInput(m_display, request.requestor, PropertyChangeMask);
                        long size = long(data.size());
                        XChangeProperty(m_display, request.requestor, property, m_atoms.incr, 32, PropModeReplace,
                                        reinterpret_cast<unsigned char *>(&size), 1);
                        m_transfers.push_back({request.requestor, property, type, data, 0, Clock::now()});
                    } else {
                        XChangeProperty(m_display, request.requestor, property, type, 8, PropModeReplace,
                                        reinterpret_cast<const unsigned char *>(data.constData()), int(data.size()));
                    }
                    reply.xselection.property = property;
                    break;
                }
            }
        }
        XSendEvent(m_display, request.requestor, False, NoEventMask, &reply);
        XFlush(m_display);
    }

    void continueTransfer(Window requestor, Atom property)
    {
        for (auto it = m_transfers.begin(); it != m_transfers.end(); ++it) {
            if (it->requestor != requestor || it->property != property)
                continue;
            const qint64 size = std::min<qint64>(servedChunkBytes, it->data.size() - it->offset);
            XChangeProperty(m_display, requestor, property, it->type, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char *>(it->data.constData() + it->offset), int(size));
            it->offset += size;
            it->lastActivity = Clock::now();
            if (size == 0)
                m_transfers.erase(it); // the zero-length piece ends the transfer
            XFlush(m_display);
            return;
        }
    }

    void dropIdleTransfers()
    {
        const auto now = Clock::now();
        std::erase_if(m_transfers, [&](const ServedTransfer &t) { return now - t.lastActivity > servedTransferIdle; });
    }

    std::atomic<qint64> &m_changeCount;
    std::atomic<qint64> &m_ownerPid;
    std::function<void()> m_counted;
    Display *m_display = nullptr;
    int m_wakeFd = -1;
    int m_fixesEventBase = 0;
    bool m_hasXRes = false;
    std::shared_future<bool> m_ready; // set once the owner thread has set up
    Atoms m_atoms;
    Window m_window = 0;
    // Owner thread only:
    std::vector<std::pair<Atom, QByteArray>> m_content;
    Time m_ownedSince = 0;
    bool m_ownsClipboard = false;
    bool m_ownsPrimary = false;
    std::vector<ServedTransfer> m_transfers;
    // Shared with write():
    std::mutex m_mutex;
    std::deque<WriteCommand> m_writes;
    bool m_stopping = false;
    std::thread m_thread; // last: started once the rest exists
};

struct X11Pasteboard::Private {
    std::atomic<qint64> changeCount{0};
    std::atomic<qint64> ownerPid{-1};
    std::unique_ptr<PasteboardOwnerThread> owner;
    std::unique_ptr<PasteboardReaderThread> reader;
};

X11Pasteboard::X11Pasteboard(const QByteArray &displayName)
    : d(std::make_unique<Private>())
{
    d->owner = std::make_unique<PasteboardOwnerThread>(displayName, d->changeCount, d->ownerPid,
                                                       [this] { changeCounted(); });
    d->reader = std::make_unique<PasteboardReaderThread>(displayName);
}

X11Pasteboard::~X11Pasteboard()
{
    d->reader.reset();
    d->owner.reset();
}

bool X11Pasteboard::isAvailable() const
{
    return d->owner->isAvailable();
}

qint64 X11Pasteboard::changeCount() const
{
    return d->changeCount.load();
}

qint64 X11Pasteboard::ownerProcessId() const
{
    d->owner->isAvailable(); // the first owner is known once the watch is set up
    return d->ownerPid.load();
}

PasteboardTypesRead X11Pasteboard::readTypes(Deadline deadline)
{
    return d->reader->readTypes(deadline);
}

PasteboardRead X11Pasteboard::readData(const QString &type, Deadline deadline, qint64 maxBytes)
{
    return d->reader->readData(type, deadline, maxBytes);
}

qint64 X11Pasteboard::write(std::vector<PasteboardRepresentation> item)
{
    d->owner->write(std::move(item));
    return d->changeCount.load();
}

} // namespace ferrick::platform
