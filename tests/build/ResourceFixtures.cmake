# The build tests edit copies of the resource probe (a small program with
# lumbrex's resources, tests/platform/ResourceProbe.cmake).
add_dependencies(build_tests korv_resource_probe)
target_compile_definitions(build_tests PRIVATE
  KORV_RESOURCE_PROBE="$<TARGET_FILE:korv_resource_probe>"
  KORV_LUMBREX_ICO="${CMAKE_SOURCE_DIR}/res/lumbrex.ico"
  KORV_WINDRES="${KORV_WINDRES}")
