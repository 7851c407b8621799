# The desktop's accent colour: the interface and its desktop-portal backend.
list(APPEND PLATFORM_SOURCES
  SystemAccentColor.h SystemAccentColor.cpp
  dbus/PortalAccentColor.h dbus/PortalAccentColor.cpp
)
list(APPEND PLATFORM_LIBS Qt6::DBus)
list(APPEND PLATFORM_FAKE_SOURCES fake/FakeSystemAccentColor.h)
