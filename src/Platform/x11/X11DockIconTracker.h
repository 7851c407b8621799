#pragma once

#include "Platform/DockIconTracker.h"

#include <memory>

namespace ferrick::platform {

class MainQueue;

/// The dock tracker on X11: a thread with its own connection (the listener
/// thread: blocking on the connection and a wake-up descriptor, errors
/// trapped) follows `_NET_CLIENT_LIST`, each client's
/// `_NET_WM_ICON_GEOMETRY`, pid and WM_CLASS, the windows of type
/// `_NET_WM_WINDOW_TYPE_DOCK`, and XInput2 raw motion; at each burst of
/// moves it asks the server for the pointer and hit-tests on the thread.
/// Task bars and docks that publish their buttons' rectangles (most do) work;
/// others report nothing.
class X11DockIconTracker final : public DockIconTracker
{
public:
    explicit X11DockIconTracker(MainQueue &queue);
    ~X11DockIconTracker() override;

    bool start(Handler onChange) override;
    void stop() override;

    struct Session;

private:
    MainQueue &m_queue;
    std::shared_ptr<Session> m_session;
};

} // namespace ferrick::platform
