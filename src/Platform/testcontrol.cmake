# The common part of every test-control channel: gates, command notification, snapshot file.
list(APPEND PLATFORM_SOURCES
  SnapshotWriter.h SnapshotWriter.cpp SnapshotWriterQueue.cpp
  TestControlChannel.h TestControlChannel.cpp
)
