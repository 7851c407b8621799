# Global shortcuts: the X11 key table, the X11 transport and the fallback transport
# (the Xvfb tests start their own server).
list(APPEND PLATFORM_TEST_SOURCES
  XvfbServer.h XvfbServer.cpp
  X11TestWindow.h X11TestWindow.cpp
  X11KeyTranslationTest.cpp
  ForeignKeyboardGrabMachineTest.cpp
  X11HotkeyTransportTest.cpp
  X11FallbackHotkeyTransportTest.cpp
)
