# Displays and hub panels: simulated housing configuration, coordinates and
# the panel's keyboard policy.
list(APPEND PLATFORM_TEST_SOURCES
  ScreenServiceTest.cpp
)
# The active window's full-screen state on a private Xvfb.
list(APPEND PLATFORM_TEST_SOURCES
  EwmhFullScreenWindowObserverTest.cpp
)
# Which process made a window, with and without _NET_WM_PID, on a private Xvfb.
list(APPEND PLATFORM_TEST_SOURCES
  X11WindowProcessReaderTest.cpp
)
# The docks and the compositor followed on a thread of their own, on a private Xvfb.
list(APPEND PLATFORM_TEST_SOURCES
  X11DesktopWatchTest.cpp
)
