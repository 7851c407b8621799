list(APPEND PLATFORM_TEST_SOURCES
  ChildProcessTest.cpp
)
