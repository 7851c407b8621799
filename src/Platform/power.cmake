# Power and memory: memory pressure from the kernel's pressure stall
# information, wake from sleep from logind, and the power-saver profile of
# power-profiles-daemon.
list(APPEND PLATFORM_SOURCES
  MemoryPressureMonitor.h
  SleepWakeMonitor.h
  posix/PsiMemoryPressureMonitor.h posix/PsiMemoryPressureMonitor.cpp
  dbus/LogindSleepWakeMonitor.h dbus/LogindSleepWakeMonitor.cpp
  PowerSaverMode.h
  dbus/PowerProfilesPowerSaverMode.h dbus/PowerProfilesPowerSaverMode.cpp
)
list(APPEND PLATFORM_FAKE_SOURCES
  fake/FakePowerMonitors.h
)
