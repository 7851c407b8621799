/*
 * Owns the live system objects and hands them to the updater as plain pointers and a callback. A
 * notification listener is created only when the caller passes none; one passed in stays the
 * caller's and must outlive this object.
 */
#include "FerrickApp/updates/LiveUpdateServices.h"

#include "FerrickApp/shell/AppRelaunching.h"

#include "Platform/dbus/DBusDistributedNotificationCenter.h"
#include "Platform/x11/X11UserIdleTime.h"

namespace ferrick::app {

struct LiveUpdateServices::Live {
    std::unique_ptr<platform::DBusDistributedNotificationCenter> ownNotifications;
    LiveAppRelauncher relauncher;
    platform::X11UserIdleTime idleTime;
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
    // Captures the address of the heap-held Live, which stays put; copies of this callback must
    // not outlive it.
    m_services.idleSeconds = [live = m_live.get()] { return live->idleTime.secondsSinceLastInput(); };
}

LiveUpdateServices::~LiveUpdateServices() = default;

} // namespace ferrick::app
