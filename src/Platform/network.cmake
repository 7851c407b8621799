# The network's state: NetworkManager on the system bus, and a fake; which
# hosts are this computer's loopback interface.
list(APPEND PLATFORM_SOURCES
  LoopbackHost.h posix/LoopbackHost.cpp
  NetworkConnectivity.h
  dbus/NetworkManagerConnectivity.h dbus/NetworkManagerConnectivity.cpp
)
list(APPEND PLATFORM_FAKE_SOURCES
  fake/FakeNetworkConnectivity.h
)
