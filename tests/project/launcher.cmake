# Child programs for the launcher tests: a small program that stays or records
# its arguments, and web browser stand-ins (shell scripts) for BROWSER.
add_executable(launcher_child ${CMAKE_CURRENT_SOURCE_DIR}/helpers/launcher_child.cpp)
add_dependencies(project_tests launcher_child)
target_compile_definitions(project_tests PRIVATE
  KORV_LAUNCHER_CHILD="$<TARGET_FILE:launcher_child>"
  KORV_LAUNCHER_HELPERS="${CMAKE_CURRENT_SOURCE_DIR}/helpers")
