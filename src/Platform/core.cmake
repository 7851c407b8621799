# Core platform services: main queue, serial queues, logging, XDG folders,
# property lists and the application folder.
list(APPEND PLATFORM_SOURCES
  posix/FileDescriptor.h
  posix/RegularFile.h posix/RegularFile.cpp
  QtMainQueue.h QtMainQueue.cpp
  SerialQueue.h SerialQueue.cpp
  LatestReads.h LatestReads.cpp
  Logger.cpp
  StandardErrorLogSink.h StandardErrorLogSink.cpp
  JournalLogSink.h JournalLogSink.cpp
  XdgPaths.h XdgPaths.cpp
  PropertyList.h PropertyList.cpp
  ApplicationBundle.h ApplicationBundle.cpp
)

find_package(PkgConfig REQUIRED)
if(NOT TARGET PkgConfig::SYSTEMD)
  # GLOBAL: the tests and programs linking Platform live in other directories.
  pkg_check_modules(SYSTEMD REQUIRED IMPORTED_TARGET GLOBAL libsystemd)
endif()
find_package(Threads REQUIRED)
list(APPEND PLATFORM_LIBS PkgConfig::SYSTEMD Threads::Threads)

list(APPEND PLATFORM_FAKE_SOURCES
  fake/ManualClock.h fake/ManualClock.cpp
  fake/ManualMainQueue.h fake/ManualMainQueue.cpp
  fake/HeldReads.h
  fake/CaptureLogSink.h fake/CaptureLogSink.cpp
)
