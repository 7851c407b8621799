# The window switcher: its keyboard tap (own grab on X11) and the modifiers
# held now, the system uptime its time stamps use, and the fake tap.
list(APPEND PLATFORM_SOURCES
  SwitchKeyTap.h SystemUptime.cpp
  x11/X11SwitchTrigger.h x11/X11SwitchTrigger.cpp
)
list(APPEND PLATFORM_FAKE_SOURCES
  fake/FakeSwitchKeyTap.h
)
