list(APPEND PLATFORM_TEST_SOURCES
  FoundationsPlatformTest.cpp
  GnomeShellCatalogueTest.cpp
)
