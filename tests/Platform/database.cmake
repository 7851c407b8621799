list(APPEND PLATFORM_TEST_SOURCES
  database/DatabaseQueueTest.cpp
  database/DatabaseMigratorTest.cpp
)
