# Stand-ins for the core foundations: process liveness, the URL opener, the
# nearby sender, the accessibility display settings and GNOME Shell's own
# translated texts.
list(APPEND PLATFORM_SOURCES
  ProcessLiveness.h posix/ProcessLiveness.cpp
  UrlOpener.h xdg/XdgUrlOpener.h xdg/XdgUrlOpener.cpp
  NearbySender.h gnome/BluetoothSendtoSender.h gnome/BluetoothSendtoSender.cpp
  AccessibilityDisplayOptions.h
  gnome/GSettingsKeyWatch.h gnome/GSettingsKeyWatch.cpp
  gnome/GSettingsAccessibilityDisplayOptions.h gnome/GSettingsAccessibilityDisplayOptions.cpp
  gnome/GnomeShellCatalogue.h gnome/GnomeShellCatalogue.cpp
)
list(APPEND PLATFORM_FAKE_SOURCES
  fake/FakeUrlOpener.h
  fake/FakeAccessibilityDisplayOptions.h
)
