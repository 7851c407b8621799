#pragma once

#include "Platform/RunningWindowList.h"

#include <memory>

namespace ferrick::platform {

/// The running applications' windows from EWMH: a thread with its own
/// connection reads the root window's _NET_CLIENT_LIST and
/// _NET_CLIENT_LIST_STACKING at start and again after every change of them,
/// of the current desktop or of a client (title, state, desktop, geometry,
/// mapping), with each client's _NET_WM_PID, WM_CLASS, window type, state,
/// desktop, title and frame, and keeps the result; `clientWindows()` hands out the last
/// result without touching the display. Without a window manager the list
/// stays empty.
class EwmhRunningWindowList final : public RunningWindowList
{
public:
    EwmhRunningWindowList();
    ~EwmhRunningWindowList() override;

    bool isListening() const;
    std::vector<ClientWindow> clientWindows() const override;
    std::vector<ClientWindow> windowsFrontToBack() const override;
    std::optional<qint64> currentDesktop() const override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace ferrick::platform
