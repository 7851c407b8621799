# Compiles through ccache when it is installed, with the project's own settings
# passed in the launcher's environment (they override the user's configuration;
# the cache folder and its size stay the user's, or CCACHE_DIR's).
#
# The precompiled headers need these settings to be cacheable at all:
# - pch_defines,time_macros: ccache cannot see the macros or __TIME__ uses
#   inside a precompiled header, so it must be told not to care.
# - include_file_mtime,include_file_ctime: a .gch made moments before the
#   files that use it would otherwise count as "too new" and not be cached.
# - pch_external_checksum: GCC writes a different .gch on every run, even from
#   the same headers in the same folder, so hashing the .gch itself would make
#   every file that uses it miss after any fresh build (and in any other
#   clone). ccache hashes the .gch.sum beside it instead, which the build
#   writes from the header's preprocessed text (OndrelModule.cmake).
# CMake passes the header with -include next to its .gch, which is the form
# ccache recognises, so -fpch-preprocess is not needed.
# inode_cache: a cache hit hashes every header the file used, the .gch among
# them (150-190 MB); remembering hashes by inode makes a hit about fifty times
# cheaper (measured: 19 s of processor time down to 0.4 s on a loaded machine).
option(ONDREL_CCACHE "Compile through ccache when it is installed" ON)
find_program(CCACHE_PROGRAM ccache)
if(ONDREL_CCACHE AND CCACHE_PROGRAM)
  set(ONDREL_CCACHE_ENV
    CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime,pch_external_checksum
    CCACHE_INODECACHE=true
    CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}
    CCACHE_NOHASHDIR=true)
  set(CMAKE_C_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env ${ONDREL_CCACHE_ENV} ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env ${ONDREL_CCACHE_ENV} ${CCACHE_PROGRAM})
  message(STATUS "Compiling through ${CCACHE_PROGRAM}")
endif()
