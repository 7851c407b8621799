# The defaults store: the contract shared by both stores, the JSON file and the
# ondrel-defaults tool (run as a child process, so the tests need it built).
list(APPEND PLATFORM_TEST_SOURCES
  DefaultsTestSupport.h
  DefaultsStoreTest.cpp
  JsonDefaultsStoreTest.cpp
  OndrelDefaultsToolTest.cpp
)
# PlatformTests is defined after the fragments are read.
cmake_language(DEFER CALL add_dependencies PlatformTests ondrel-defaults)
