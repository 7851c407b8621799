#include "FerrickApp/LiveUpdateServices.h"

#include "FerrickApp/AppRelaunching.h"

#include "Platform/dbus/DBusDistributedNotificationCenter.h"

namespace ferrick::app {

struct LiveUpdateServices::Live {
    platform::DBusDistributedNotificationCenter notifications;
    LiveAppRelauncher relauncher;
};

LiveUpdateServices::LiveUpdateServices()
    : m_live(std::make_unique<Live>())
{
    m_services.notifications = &m_live->notifications;
    m_services.relauncher = &m_live->relauncher;
    // The desktop's idle time is not read yet: an update left for quitting
    // is then installed when Ondrel quits, never on the person's behalf.
    m_services.idleSeconds = [] { return std::optional<double>(); };
}

LiveUpdateServices::~LiveUpdateServices() = default;

} // namespace ferrick::app
