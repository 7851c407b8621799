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

# Keeping awake: the login manager's sleep inhibitor and the X screen saver,
# the power daemon's battery, line power and lid, and the lid-switch actions.
list(APPEND PLATFORM_SOURCES
  PowerAssertions.h
  PowerSource.h
  PowerSupply.h
  PowerSupplyReaders.h PowerSupplyReaders.cpp
  dbus/LogindPowerAssertionProvider.h dbus/LogindPowerAssertionProvider.cpp
  dbus/UPowerPowerSupply.h dbus/UPowerPowerSupply.cpp
  dbus/LogindLidSwitchSettings.h dbus/LogindLidSwitchSettings.cpp
)
