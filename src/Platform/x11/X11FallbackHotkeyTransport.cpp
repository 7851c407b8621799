#include "Platform/x11/X11FallbackHotkeyTransport.h"

#include "Platform/Logger.h"
#include "Platform/MainQueue.h"
#include "Platform/x11/QtKeyEventFilter.h"
#include "Platform/x11/X11HotkeyTransport.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <deque>
#include <mutex>

namespace ferrick::platform {

namespace {

Logger tapLog()
{
    return Logger(QStringLiteral("app.ferrick.core"), QStringLiteral("hotkey-tap"));
}

// The keys of a focused Ondrel window come through the filter.
bool ownWindowHasFocus()
{
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) && QGuiApplication::focusWindow();
}

} // namespace

struct X11FallbackHotkeyTransport::Private {
    // What RECORD's posted events reach on the main thread. A fresh one per
    // start: stop() marks it dead, so events still queued do nothing.
    // RECORD's events wait in `unhanded` until their posted task takes them,
    // so that a hand-over can take those still on their way instead.
    struct Session {
        bool isLive = true;
        Handler handler;
        Interrupted interrupted;
        std::mutex lock;
        std::deque<core::HotkeyKeyEvent> unhanded;
    };

    Private(MainQueue &queue, QByteArray name)
        : mainQueue(queue)
        , displayName(std::move(name))
        , record(X11HotkeyTransport::Mode::RecordOnly, displayName)
    {
    }

    MainQueue &mainQueue;
    const QByteArray displayName;
    X11HotkeyTransport record;
    QtKeyEventFilter filter;
    std::shared_ptr<Session> session;
    bool recordRunning = false;
};

X11FallbackHotkeyTransport::X11FallbackHotkeyTransport(MainQueue &mainQueue, QByteArray displayName)
    : d(std::make_unique<Private>(mainQueue, std::move(displayName)))
{
}

X11FallbackHotkeyTransport::~X11FallbackHotkeyTransport()
{
    stop();
}

bool X11FallbackHotkeyTransport::start(Handler handler, Interrupted interrupted)
{
    // A second start replaces the first: its handler is the one called from now on.
    stop();
    auto session = std::make_shared<Private::Session>();
    session->handler = std::move(handler);
    session->interrupted = std::move(interrupted);

    const bool filtering = d->filter.install(
        [session](const core::HotkeyKeyEvent &event) {
            if (!session->isLive || !session->handler)
                return core::HotkeyDisposition::PassThrough;
            // A copy: the handler may stop this transport while it runs.
            const auto handler = session->handler;
            return handler(event);
        },
        X11HotkeyTransport::modifierMasks(d->displayName));

    MainQueue *queue = &d->mainQueue;
    std::weak_ptr<Private::Session> weak = session;
    d->recordRunning = d->record.start(
        // RECORD's thread: observe only, and answer at once; the event is
        // handed to the main thread, where the router expects it.
        [queue, weak](const core::HotkeyKeyEvent &event) {
            if (auto live = weak.lock()) {
                std::lock_guard guard(live->lock);
                live->unhanded.push_back(event);
            }
            queue->post([weak] {
                auto live = weak.lock();
                if (!live || !live->isLive)
                    return;
                core::HotkeyKeyEvent next;
                {
                    std::lock_guard guard(live->lock);
                    if (live->unhanded.empty())
                        return;
                    next = live->unhanded.front();
                    live->unhanded.pop_front();
                }
                if (!live->handler || ownWindowHasFocus())
                    return;
                const auto handler = live->handler;
                handler(next); // another application's key cannot be swallowed
            });
            return core::HotkeyDisposition::PassThrough;
        },
        [queue, weak] {
            queue->post([weak] {
                auto live = weak.lock();
                if (live && live->isLive && live->interrupted) {
                    const auto interrupted = live->interrupted;
                    interrupted();
                }
            });
        });
    if (!d->recordRunning)
        tapLog().notice(QStringLiteral("hotkey fallback: RECORD is unavailable, shortcuts work only inside "
                                        "Ondrel's windows"));
    if (!filtering && !d->recordRunning) {
        d->filter.remove();
        return false;
    }
    d->session = std::move(session);
    return true;
}

void X11FallbackHotkeyTransport::stop()
{
    stopHandingOver();
}

std::vector<core::HotkeyKeyEvent> X11FallbackHotkeyTransport::stopHandingOver()
{
    // RECORD first: once its thread is joined nothing new is posted.
    d->record.stop();
    d->recordRunning = false;
    d->filter.remove();
    std::vector<core::HotkeyKeyEvent> unhanded;
    if (d->session) {
        {
            std::lock_guard guard(d->session->lock);
            if (!ownWindowHasFocus())
                unhanded.assign(d->session->unhanded.begin(), d->session->unhanded.end());
            d->session->unhanded.clear();
        }
        d->session->isLive = false;
        d->session->handler = nullptr;
        d->session->interrupted = nullptr;
        d->session.reset();
    }
    return unhanded;
}

bool X11FallbackHotkeyTransport::isRunning() const
{
    return d->session != nullptr;
}

bool X11FallbackHotkeyTransport::isObservingOtherApplications() const
{
    return d->recordRunning;
}

QtKeyEventFilter &X11FallbackHotkeyTransport::keyEventFilter()
{
    return d->filter;
}

} // namespace ferrick::platform
