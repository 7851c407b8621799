# Distributed notifications: the interface, its D-Bus backend and the fake.
list(APPEND PLATFORM_SOURCES
  DistributedNotificationCenter.h DistributedNotificationCenter.cpp
  dbus/DBusDistributedNotificationCenter.h dbus/DBusDistributedNotificationCenter.cpp
)
list(APPEND PLATFORM_LIBS Qt6::DBus)
list(APPEND PLATFORM_FAKE_SOURCES
  fake/FakeDistributedNotificationCenter.h fake/FakeDistributedNotificationCenter.cpp
)
