#include "Platform/x11/X11FallbackHotkeyTransport.h"

#include "Platform/Logger.h"
#include "Platform/MainQueue.h"
#include "Platform/x11/QtKeyEventFilter.h"
#include "Platform/x11/X11HotkeyTransport.h"

#include <QCoreApplication>
#include <QGuiApplication>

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
    struct Session {
        bool isLive = true;
        Handler handler;
        Interrupted interrupted;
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
    if (d->session)
        return true;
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
            queue->post([weak, event] {
                auto live = weak.lock();
                if (!live || !live->isLive || !live->handler || ownWindowHasFocus())
                    return;
                const auto handler = live->handler;
                handler(event); // another application's key cannot be swallowed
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
    // RECORD first: once its thread is joined nothing new is posted.
    d->record.stop();
    d->recordRunning = false;
    d->filter.remove();
    if (d->session) {
        d->session->isLive = false;
        d->session->handler = nullptr;
        d->session->interrupted = nullptr;
        d->session.reset();
    }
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
