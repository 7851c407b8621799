# The typed defaults store: interface readers, the live JSON store and its
# command-line tool; the in-memory store for tests.
list(APPEND PLATFORM_SOURCES
  DefaultsStore.cpp
  DefaultsObservers.h
  JsonDefaultsStore.h JsonDefaultsStore.cpp
)
list(APPEND PLATFORM_FAKE_SOURCES
  fake/MemoryDefaultsStore.h fake/MemoryDefaultsStore.cpp
)

# `ondrel-defaults read|write|delete`, beside the program in the application folder.
add_executable(ondrel-defaults tools/ondrel-defaults.cpp)
target_link_libraries(ondrel-defaults PRIVATE Platform)
target_compile_options(ondrel-defaults PRIVATE ${ONDREL_WARNINGS})
set_target_properties(ondrel-defaults PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ONDREL_MACOS_DIR})
