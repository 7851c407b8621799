# Modules loaded on first use (LoadableModule.h); the build folder's module
# folder is compiled into one generated file, for programs outside the bundle.
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/LoadableModuleBuildFolder.cpp CONTENT [[
namespace ferrick::platform::LoadableModule {
const char *buildModuleFolder() { return "@ONDREL_MODULES_DIR@"; }
}
]] @ONLY)
list(APPEND PLATFORM_SOURCES
  modules/LoadableModule.h modules/LoadableModule.cpp
  ${CMAKE_CURRENT_BINARY_DIR}/LoadableModuleBuildFolder.cpp)
list(APPEND PLATFORM_LIBS ${CMAKE_DL_LIBS})
