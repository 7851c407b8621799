# Child processes: posix_spawn with pipes, pidfd signalling and reaping; helpers
# that must end with Ondrel start from a launcher's long-lived thread.
list(APPEND PLATFORM_SOURCES
  ChildProcess.h ChildProcess.cpp
  ChildProcessLauncher.h ChildProcessLauncher.cpp
)
find_package(Threads REQUIRED)
list(APPEND PLATFORM_LIBS Threads::Threads)
