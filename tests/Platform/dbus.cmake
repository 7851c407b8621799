# Distributed notifications (live tests start their own dbus-daemon).
list(APPEND PLATFORM_TEST_SOURCES
  PrivateSessionBus.h PrivateSessionBus.cpp
  DistributedNotificationCenterTest.cpp
)
