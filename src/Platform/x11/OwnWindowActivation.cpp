#include "Platform/x11/OwnWindowActivation.h"

#include "Platform/WindowActivation.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

namespace ferrick::platform::OwnWindowActivation {

namespace {

std::shared_ptr<WindowActivation> &installed()
{
    static std::shared_ptr<WindowActivation> activation;
    return activation;
}

void askNow(QWidget &window)
{
    const std::shared_ptr<WindowActivation> activation = installed();
    if (!activation) {
        window.activateWindow();
        return;
    }
    // The window's input hint and type travel on the toolkit's connection,
    // the request on another: let them reach the server first, so the window
    // manager reads the window as one that takes the focus.
    awaitToolkitRequests();
    if (!activation->activate(quint64(window.winId())))
        window.activateWindow();
}

/// Asks once the window is first exposed, then removes itself.
class ExposureWait final : public QObject
{
public:
    ExposureWait(QWidget &window)
        : QObject(window.windowHandle())
        , m_window(&window)
    {
        window.windowHandle()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && watched == parent() && static_cast<QWindow *>(watched)->isExposed()) {
            // Asked a turn later, outside the window's own event: asking may
            // remake the window's handle, and this filter (its child) with it.
            if (QWidget *window = m_window.data()) {
                QTimer::singleShot(0, window, [window = QPointer<QWidget>(window)] {
                    if (window)
                        askNow(*window);
                });
            }
            deleteLater();
        } else if (event->type() == QEvent::Hide && watched == parent()) {
            deleteLater(); // hidden again before it showed: nothing to ask for
        }
        return false;
    }

private:
    QPointer<QWidget> m_window;
};

} // namespace

void awaitToolkitRequests()
{
    const auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return;
    xcb_connection_t *connection = x11->connection();
    free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

void setService(std::shared_ptr<WindowActivation> activation)
{
    installed() = std::move(activation);
}

std::shared_ptr<WindowActivation> service()
{
    return installed();
}

void activate(QWidget &window)
{
    window.winId();
    QWindow *handle = window.windowHandle();
    if (!handle)
        return;
    if (handle->isExposed()) {
        askNow(window);
        return;
    }
    for (QObject *child : handle->children())
        if (dynamic_cast<ExposureWait *>(child))
            return; // already waiting
    new ExposureWait(window);
}

} // namespace ferrick::platform::OwnWindowActivation
