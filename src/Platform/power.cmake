# Power and memory: memory pressure from the kernel's pressure stall
# information and wake from sleep from logind.
list(APPEND PLATFORM_SOURCES
  MemoryPressureMonitor.h
  SleepWakeMonitor.h
  posix/PsiMemoryPressureMonitor.h posix/PsiMemoryPressureMonitor.cpp
  dbus/LogindSleepWakeMonitor.h dbus/LogindSleepWakeMonitor.cpp
)
list(APPEND PLATFORM_FAKE_SOURCES
  fake/FakePowerMonitors.h
)
