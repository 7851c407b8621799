# Menu accessibility: the interfaces, the AT-SPI backend and the fakes.
list(APPEND PLATFORM_SOURCES
  MenuAXSource.h
  MenuAccessibility.h
  ProcessStartTime.h posix/ProcessStartTime.cpp
  dbus/AtspiMenuAccessibility.h dbus/AtspiMenuAccessibility.cpp
  dbus/AtspiMenuAXSource.h dbus/AtspiMenuAXSource.cpp
  dbus/AtspiStateSet.h dbus/AtspiStateSet.cpp
)
list(APPEND PLATFORM_LIBS Qt6::DBus)
list(APPEND PLATFORM_FAKE_SOURCES
  fake/FakeMenuAXSource.h fake/FakeMenuAXSource.cpp
  fake/FakeMenuAccessibility.h
)
