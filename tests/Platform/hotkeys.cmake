# Global shortcuts: the X11 key table and the X11 transport (which starts its own Xvfb).
list(APPEND PLATFORM_TEST_SOURCES
  XvfbServer.h XvfbServer.cpp
  X11TestWindow.h X11TestWindow.cpp
  X11KeyTranslationTest.cpp
  X11HotkeyTransportTest.cpp
)
