# Keyboard layouts: the layout interface, the XKB groups of the core keyboard
# (rules names through libxkbfile), and the in-memory layouts for tests.
if(NOT TARGET PkgConfig::ONDREL_XKBFILE)
  pkg_check_modules(ONDREL_XKBFILE REQUIRED IMPORTED_TARGET GLOBAL xkbfile)
endif()
list(APPEND PLATFORM_SOURCES
  KeyboardLayouts.h
  x11/XkbLayoutSwitcher.h x11/XkbLayoutSwitcher.cpp
)
list(APPEND PLATFORM_LIBS PkgConfig::ONDREL_XKBFILE)
list(APPEND PLATFORM_FAKE_SOURCES
  fake/FakeLayoutSwitcher.h
)
# The desktop's key presses (RECORD) and Ondrel's own typing (XTest), with the
# ledger that tells them apart.
list(APPEND PLATFORM_SOURCES
  KeystrokeTap.h
  x11/X11KeystrokeTap.h x11/X11KeystrokeTap.cpp
)
