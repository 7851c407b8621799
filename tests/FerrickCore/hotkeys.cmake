list(APPEND CORE_TEST_SOURCES
  HotkeyRouterTest.cpp
  HotkeyBindingTest.cpp
  HotkeyArrivalCheckTest.cpp
  ClipboardHotkeyTest.cpp
  HotkeyRouterX11Test.cpp
  ../Platform/XvfbServer.h ../Platform/XvfbServer.cpp
  ../Platform/X11TestWindow.h ../Platform/X11TestWindow.cpp
)
