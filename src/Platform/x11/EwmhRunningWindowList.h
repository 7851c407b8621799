#pragma once

#include "Platform/RunningWindowList.h"

#include <memory>

namespace ferrick::platform {

/// The running applications' windows from EWMH: a thread with its own
/// connection reads the root window's _NET_CLIENT_LIST at start and again on
/// every change of it, with each client's _NET_WM_PID, WM_CLASS, window type
/// and state, and keeps the result; `clientWindows()` hands out the last
/// result without touching the display. Without a window manager the list
/// stays empty.
class EwmhRunningWindowList final : public RunningWindowList
{
public:
    EwmhRunningWindowList();
    ~EwmhRunningWindowList() override;

    bool isListening() const;
    std::vector<ClientWindow> clientWindows() const override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace ferrick::platform
