list(APPEND PLATFORM_TEST_SOURCES
  database/DatabaseQueueTest.cpp
  database/DatabaseMigratorTest.cpp
)
list(APPEND PLATFORM_TEST_SOURCES
  database/MainThreadDatabaseUseTest.cpp
)
if(ONDREL_TEST_CHANNELS)
  set_source_files_properties(database/MainThreadDatabaseUseTest.cpp PROPERTIES
    COMPILE_DEFINITIONS ONDREL_MAIN_THREAD_DATABASE_WATCH=1
    SKIP_PRECOMPILE_HEADERS ON SKIP_UNITY_BUILD_INCLUSION ON)
endif()
