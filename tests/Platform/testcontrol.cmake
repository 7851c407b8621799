# The common part of the test-control channels.
list(APPEND PLATFORM_TEST_SOURCES
  SnapshotWriterTest.cpp
  TestControlChannelTest.cpp
)
