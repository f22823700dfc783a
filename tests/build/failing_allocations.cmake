# A program that builds as build_bench does while allocations fail on every
# thread but its main one, for the test that the archive writer's threads
# turn a lack of memory into the build's failure message.
add_executable(build_with_failing_allocations ${CMAKE_CURRENT_LIST_DIR}/helpers/BuildWithFailingAllocations.cpp)
target_link_libraries(build_with_failing_allocations PRIVATE korv_build wx::base)
add_dependencies(build_tests build_with_failing_allocations)
target_compile_definitions(build_tests PRIVATE
  KORV_BUILD_WITH_FAILING_ALLOCATIONS="$<TARGET_FILE:build_with_failing_allocations>")
# The build's own memory message is a string-table text of korvane's.
korv_attach_resources(build_with_failing_allocations ${CMAKE_SOURCE_DIR}/res/korvane.rc
  DEPENDS ${CMAKE_SOURCE_DIR}/res/korvane.ico ${CMAKE_SOURCE_DIR}/res/korvane_ids.h)
