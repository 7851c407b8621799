# Keyboard layouts over XKB groups on a private Xvfb; the spell checker over
# Enchant and its installed dictionaries.
list(APPEND PLATFORM_TEST_SOURCES
  XkbLayoutSwitcherTest.cpp
  SpellCheckerTest.cpp
  X11KeystrokeTapTest.cpp
)
