# The build tests edit copies of the resource probe (a small program with
# lumbrex's resources, tests/platform/ResourceProbe.cmake) and of programs
# made from the resource scripts under tests/data/resources.
korv_compile_resources(_versions_res build_tests_versions ${KORV_TEST_DATA}/resources/versions.rc)
add_dependencies(build_tests korv_resource_probe build_tests_versions_res)
target_compile_definitions(build_tests PRIVATE
  KORV_RESOURCE_PROBE="$<TARGET_FILE:korv_resource_probe>"
  KORV_VERSIONS_RES="${_versions_res}"
  KORV_WINDRES="${KORV_WINDRES}")
