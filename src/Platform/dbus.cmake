# Distributed notifications: the interface, its D-Bus backend and the fake.
list(APPEND PLATFORM_SOURCES
  DistributedNotificationCenter.h DistributedNotificationCenter.cpp
  dbus/DBusDistributedNotificationCenter.h dbus/DBusDistributedNotificationCenter.cpp
)
list(APPEND PLATFORM_LIBS Qt6::DBus)
list(APPEND PLATFORM_FAKE_SOURCES
  fake/FakeDistributedNotificationCenter.h fake/FakeDistributedNotificationCenter.cpp
)
# User notifications: the process-wide centre over the desktop notification
# server, its D-Bus connection, the desktop's per-application switch and the
# in-memory server for tests.
list(APPEND PLATFORM_SOURCES
  UserNotificationCenter.h
  NotificationServer.h
  NotificationServerCenter.h NotificationServerCenter.cpp
  ApplicationNotificationSwitch.h
  gnome/GSettingsApplicationNotificationSwitch.h gnome/GSettingsApplicationNotificationSwitch.cpp
  dbus/DBusNotificationServer.h dbus/DBusNotificationServer.cpp
)
list(APPEND PLATFORM_FAKE_SOURCES
  fake/FakeNotificationServer.h fake/FakeNotificationServer.cpp
  fake/FakeUserNotificationCenter.h fake/FakeUserNotificationCenter.cpp
  fake/FakeApplicationNotificationSwitch.h
)
