list(APPEND PLATFORM_TEST_SOURCES
  XdgAutostartEntryTest.cpp
  DetachedSpawnTest.cpp
  SessionInstanceTest.cpp
)
