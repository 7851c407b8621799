#include "FerrickApp/LiveUpdateServices.h"

#include "FerrickApp/AppRelaunching.h"

#include "Platform/dbus/DBusDistributedNotificationCenter.h"

namespace ferrick::app {

struct LiveUpdateServices::Live {
    std::unique_ptr<platform::DBusDistributedNotificationCenter> ownNotifications;
    LiveAppRelauncher relauncher;
};

LiveUpdateServices::LiveUpdateServices(platform::DistributedNotificationCenter *notifications)
    : m_live(std::make_unique<Live>())
{
    if (!notifications) {
        m_live->ownNotifications = std::make_unique<platform::DBusDistributedNotificationCenter>();
        notifications = m_live->ownNotifications.get();
    }
    m_services.notifications = notifications;
    m_services.relauncher = &m_live->relauncher;
    // The desktop's idle time is not read yet: an update left for quitting
    // is then installed when Ondrel quits, never on the person's behalf.
    m_services.idleSeconds = [] { return std::optional<double>(); };
}

LiveUpdateServices::~LiveUpdateServices() = default;

} // namespace ferrick::app
