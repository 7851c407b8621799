# The desktop's idle time on a private Xvfb.
list(APPEND PLATFORM_TEST_SOURCES
  X11UserIdleTimeTest.cpp
  X11WindowIconTest.cpp
  X11SwitchTriggerTest.cpp
  X11ListenerThreadTest.cpp
)
