# The build tests read what a build writes with independent means (libzip,
# zlib, windres) and build with the IDE folder's programs.
target_link_libraries(build_tests PRIVATE PkgConfig::LIBZIP ZLIB::ZLIB)
foreach(_program Lumbrex Halvex)
  if(TARGET ${_program})
    add_dependencies(build_tests ${_program})
  endif()
endforeach()
