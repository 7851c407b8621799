# Memory pressure and wake from sleep.
list(APPEND PLATFORM_TEST_SOURCES
  PowerMonitorsTest.cpp
  PowerSaverModeTest.cpp
)
