#pragma once

#include "FerrickApp/updates/UpdateFeature.h"

#include <memory>

namespace ferrick::app {

/// The live services of the updater: the session bus's notifications (for the
/// test channel), the application folder's relaunch, and the desktop's idle time.
/// It listens through `notifications` when given (the application's one
/// session-bus listener), else through a listener of its own (safe mode).
class LiveUpdateServices final
{
public:
    explicit LiveUpdateServices(platform::DistributedNotificationCenter *notifications = nullptr);
    ~LiveUpdateServices();
    LiveUpdateServices(const LiveUpdateServices &) = delete;
    LiveUpdateServices &operator=(const LiveUpdateServices &) = delete;

    UpdateServices &services() { return m_services; }

private:
    struct Live;
    std::unique_ptr<Live> m_live;
    UpdateServices m_services;
};

} // namespace ferrick::app
