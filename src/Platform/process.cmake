# Child processes: posix_spawn with pipes, pidfd signalling and reaping.
list(APPEND PLATFORM_SOURCES
  ChildProcess.h ChildProcess.cpp
)
find_package(Threads REQUIRED)
list(APPEND PLATFORM_LIBS Threads::Threads)
