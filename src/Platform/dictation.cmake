# Dictation delivery: the focused text element over AT-SPI, the desktop's
# media players over MPRIS, event sounds through libcanberra, and their doubles.
find_package(PkgConfig REQUIRED)
if(NOT TARGET PkgConfig::ONDREL_CANBERRA)
  pkg_check_modules(ONDREL_CANBERRA REQUIRED IMPORTED_TARGET GLOBAL libcanberra)
  set_property(TARGET PkgConfig::ONDREL_CANBERRA PROPERTY INTERFACE_COMPILE_OPTIONS "")
endif()
list(APPEND PLATFORM_SOURCES
  FocusedTextAccessibility.h
  AccessibleTreeReader.h
  FocusedObjectSearch.h FocusedObjectSearch.cpp
  MediaPlayers.h
  SoundPlayer.h
  dbus/AtspiFocusedText.h dbus/AtspiFocusedText.cpp
  dbus/AtspiTreeReader.h dbus/AtspiTreeReader.cpp
  dbus/MprisMediaPlayers.h dbus/MprisMediaPlayers.cpp
  sound/CanberraSoundPlayer.h sound/CanberraSoundPlayer.cpp
)
list(APPEND PLATFORM_LIBS Qt6::DBus PkgConfig::ONDREL_CANBERRA)
list(APPEND PLATFORM_FAKE_SOURCES
  fake/FakeFocusedTextAccessibility.h
  fake/FakeAccessibleTreeReader.h
  fake/FakeMediaPlayers.h
  fake/FakeSoundPlayer.h
)
