# The SQLite access layer: one connection per database file behind its own
# serial queue, write transactions, named migrations, row decoding.
find_package(SQLiteCpp REQUIRED)
list(APPEND PLATFORM_SOURCES
  database/DatabaseError.h database/DatabaseError.cpp
  database/DatabaseValue.h database/DatabaseValue.cpp
  database/DatabaseRow.h database/DatabaseRow.cpp
  database/DatabaseConnection.h database/DatabaseConnection.cpp
  database/DatabaseQueue.h database/DatabaseQueue.cpp
  database/DatabaseMigrator.h database/DatabaseMigrator.cpp
  database/PrivateDatabaseFile.h database/PrivateDatabaseFile.cpp
)
list(APPEND PLATFORM_LIBS SQLiteCpp SQLite::SQLite3)
list(APPEND PLATFORM_FAKE_SOURCES
  fake/ReadOnlyDatabaseFile.h
)
list(APPEND PLATFORM_SOURCES
  database/MainThreadDatabaseUse.h database/MainThreadDatabaseUse.cpp
)
# The test-channel build records the database work of the running program's
# main thread (MainThreadDatabaseUse); no other build carries the calls.
if(ONDREL_TEST_CHANNELS)
  set_source_files_properties(database/DatabaseConnection.cpp database/DatabaseQueue.cpp PROPERTIES
    COMPILE_DEFINITIONS ONDREL_MAIN_THREAD_DATABASE_WATCH=1
    SKIP_PRECOMPILE_HEADERS ON SKIP_UNITY_BUILD_INCLUSION ON)
endif()
