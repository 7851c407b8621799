# Modules loaded on first use (LoadableModule.h); the build folder's module
# folder is compiled into one generated file, for programs outside the bundle.
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/LoadableModuleBuildFolder.cpp CONTENT [[
namespace ferrick::platform::LoadableModule {
const char *buildModuleFolder() { return "@ONDREL_MODULES_DIR@"; }
}
]] @ONLY)
list(APPEND PLATFORM_SOURCES
  modules/LoadableModule.h modules/LoadableModule.cpp
  modules/ModuleFailureText.h modules/ModuleFailureText.cpp
  ${CMAKE_CURRENT_BINARY_DIR}/LoadableModuleBuildFolder.cpp)
list(APPEND PLATFORM_LIBS ${CMAKE_DL_LIBS})
list(APPEND PLATFORM_FAKE_SOURCES fake/MissingModules.h)

# libcurl in a module of its own (CurlLibrary.h): the program links none of it.
# The libraries that make transfers are built after it, so their test programs
# find it in the build folder's module folder.
find_package(CURL REQUIRED)
list(APPEND PLATFORM_SOURCES
  modules/CurlFunctions.h
  modules/CurlLibrary.h modules/CurlLibrary.cpp)
ondrel_add_loadable_module(ondrel-curl
  SOURCES modules/CurlModule.cpp
  DEPS CURL::libcurl
  USED_BY FerrickSTT FerrickUpdateEngine)
