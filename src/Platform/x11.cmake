# X11 client libraries for the X11 stand-ins (keyboard grabs and RECORD, XTest,
# XInput, key maps).
find_package(PkgConfig REQUIRED)
if(NOT TARGET PkgConfig::ONDREL_X11)
  # GLOBAL: the tests and programs linking Platform live in other directories.
  pkg_check_modules(ONDREL_X11 REQUIRED IMPORTED_TARGET GLOBAL x11 xtst xi xkbcommon)
endif()
list(APPEND PLATFORM_LIBS PkgConfig::ONDREL_X11)

# The desktop's idle time (X screen saver extension's idle counter).
if(NOT TARGET PkgConfig::ONDREL_XSS)
  pkg_check_modules(ONDREL_XSS REQUIRED IMPORTED_TARGET GLOBAL xscrnsaver)
endif()
list(APPEND PLATFORM_SOURCES
  UserIdleTime.h
  x11/X11UserIdleTime.h x11/X11UserIdleTime.cpp
)
list(APPEND PLATFORM_LIBS PkgConfig::ONDREL_XSS)
list(APPEND PLATFORM_FAKE_SOURCES
  fake/FakeUserIdleTime.h
)
