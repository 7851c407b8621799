# Distributed notifications (live tests start their own dbus-daemon).
list(APPEND PLATFORM_TEST_SOURCES
  PrivateSessionBus.h PrivateSessionBus.cpp
  DistributedNotificationCenterTest.cpp
)
# The user notification centre: its rules over the in-memory server, and the
# D-Bus connection against a test notification server on a private bus.
list(APPEND PLATFORM_TEST_SOURCES
  UserNotificationCenterTest.cpp
  DBusNotificationServerTest.cpp
)
# The network's state from NetworkManager, against a stand-in on a private bus.
list(APPEND PLATFORM_TEST_SOURCES
  NetworkConnectivityTest.cpp
)
