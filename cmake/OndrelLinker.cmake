# Links with lld when it is installed: GNU ld spends seconds on each of the
# large test programs, lld a fraction of that.
option(ONDREL_LLD "Link with lld when it is installed" ON)
find_program(ONDREL_LLD_PROGRAM ld.lld)
if(ONDREL_LLD AND ONDREL_LLD_PROGRAM)
  add_link_options(-fuse-ld=lld)
  message(STATUS "Linking with ${ONDREL_LLD_PROGRAM}")
endif()
