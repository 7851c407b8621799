# Memory pressure and wake from sleep; the power daemon, the login manager's lid
# settings (each against a daemon of its own on a private bus) and the battery
# and lid readers over them.
list(APPEND PLATFORM_TEST_SOURCES
  PowerMonitorsTest.cpp
  PowerSaverModeTest.cpp
  UPowerPowerSupplyTest.cpp
  LogindLidSwitchSettingsTest.cpp
  LogindPowerAssertionProviderTest.cpp
  PowerSupplyReadersTest.cpp
)
