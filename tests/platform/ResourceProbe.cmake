# A small program with lumbrex's resources attached. The platform tests run
# edited copies of it; the build tests edit copies of it as a build edits the
# output program.
add_executable(korv_resource_probe ${CMAKE_SOURCE_DIR}/tests/common/ResourceProbe.cpp)
target_link_libraries(korv_resource_probe PRIVATE korv_platform wx::base)
korv_attach_resources(korv_resource_probe ${CMAKE_SOURCE_DIR}/res/lumbrex.rc
  DEPENDS ${CMAKE_SOURCE_DIR}/res/lumbrex.ico ${CMAKE_SOURCE_DIR}/res/lumbrex_ids.h)
set(KORV_RESOURCE_PROBE_RES ${CMAKE_CURRENT_BINARY_DIR}/korv_resource_probe.res CACHE INTERNAL "")
add_dependencies(platform_tests korv_resource_probe)
target_compile_definitions(platform_tests PRIVATE
  KORV_RESOURCE_PROBE="$<TARGET_FILE:korv_resource_probe>"
  KORV_RESOURCE_PROBE_RES="${KORV_RESOURCE_PROBE_RES}"
  KORV_LUMBREX_ICO="${CMAKE_SOURCE_DIR}/res/lumbrex.ico")
