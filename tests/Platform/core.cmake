list(APPEND PLATFORM_TEST_SOURCES
  ManualMainQueueTest.cpp
  QtMainQueueTest.cpp
  SerialQueueTest.cpp
  LatestReadsTest.cpp
  LoggerTest.cpp
  XdgPathsTest.cpp
  PropertyListTest.cpp
  ApplicationBundleTest.cpp
  LoadableModuleTest.cpp
  NamedPipeSupport.h
  RegularFileTest.cpp
)
# The generated Info.plist carries ODTestChannels only in test-channel builds.
if(ONDREL_TEST_CHANNELS)
  set_source_files_properties(ApplicationBundleTest.cpp PROPERTIES
    COMPILE_DEFINITIONS ONDREL_TEST_CHANNELS_ON=1 SKIP_PRECOMPILE_HEADERS ON)
endif()
