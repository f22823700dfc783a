# The build tests read what a build writes with independent means (libzip,
# zlib, windres) and build with the IDE folder's programs.
target_link_libraries(build_tests PRIVATE PkgConfig::LIBZIP ZLIB::ZLIB)
foreach(_program Lumbrex Halvex)
  if(TARGET ${_program})
    add_dependencies(build_tests ${_program})
  endif()
endforeach()
# The build's refusals are korvane's string-table texts, read by id from the
# running program, so the test program carries korvane's resources.
korv_attach_resources(build_tests ${CMAKE_SOURCE_DIR}/res/korvane.rc
  DEPENDS ${CMAKE_SOURCE_DIR}/res/korvane.ico ${CMAKE_SOURCE_DIR}/res/korvane_ids.h)
