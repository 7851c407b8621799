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
# Modules are loaded through GLib's module loader (LoadableModule.cpp says
# why); its header folders go to that one source file only, as Enchant's do.
find_package(PkgConfig REQUIRED)
pkg_check_modules(ONDREL_GMODULE REQUIRED gmodule-2.0)
set_source_files_properties(modules/LoadableModule.cpp PROPERTIES INCLUDE_DIRECTORIES "${ONDREL_GMODULE_INCLUDE_DIRS}")
list(APPEND PLATFORM_LIBS ${CMAKE_DL_LIBS} ${ONDREL_GMODULE_LINK_LIBRARIES})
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
