# Which hosts count as this computer's loopback interface.
list(APPEND PLATFORM_TEST_SOURCES
  LoopbackHostTest.cpp
)
