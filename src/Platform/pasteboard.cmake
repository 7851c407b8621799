# The clipboard: the pasteboard (X11 CLIPBOARD through XFixes, with the X
# Resource extension naming an owner's process), the paste keystroke (XTest),
# the application directory over the desktop entries, and their doubles.
find_package(PkgConfig REQUIRED)
if(NOT TARGET PkgConfig::ONDREL_PASTEBOARD_X11)
  # GLOBAL: the tests and programs linking Platform live in other directories.
  pkg_check_modules(ONDREL_PASTEBOARD_X11 REQUIRED IMPORTED_TARGET GLOBAL x11 xfixes xres xtst)
endif()
list(APPEND PLATFORM_SOURCES
  Pasteboard.h Pasteboard.cpp
  PasteKeystrokeTransport.h
  WindowActivation.h
  ApplicationDirectory.h
  x11/X11Pasteboard.h x11/X11Pasteboard.cpp
  x11/XTestPasteKeystrokeTransport.h x11/XTestPasteKeystrokeTransport.cpp
  x11/X11WindowActivation.h x11/X11WindowActivation.cpp
  xdg/XdgApplicationDirectory.h xdg/XdgApplicationDirectory.cpp
)
list(APPEND PLATFORM_LIBS PkgConfig::ONDREL_PASTEBOARD_X11)
list(APPEND PLATFORM_FAKE_SOURCES
  fake/FakePasteboard.h fake/FakePasteboard.cpp
  fake/FakePasteKeystrokeTransport.h
  fake/FakeWindowActivation.h
  fake/FakeApplicationDirectory.h
)
