# The network's state: NetworkManager on the system bus, and a fake.
list(APPEND PLATFORM_SOURCES
  NetworkConnectivity.h
  dbus/NetworkManagerConnectivity.h dbus/NetworkManagerConnectivity.cpp
)
list(APPEND PLATFORM_FAKE_SOURCES
  fake/FakeNetworkConnectivity.h
)
