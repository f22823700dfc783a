# build_bench: builds a project file into its destination folder and prints
# the wall time of packing and of the rest, and the peak memory.
# run_build_bench.sh generates the large site and runs it.
add_executable(build_bench ${CMAKE_CURRENT_LIST_DIR}/BuildBench.cpp)
target_link_libraries(build_bench PRIVATE korv_build wx::base)
target_compile_definitions(build_bench PRIVATE KORV_IDE_DIR="${KORV_IDE_DIR}")
foreach(_program Lumbrex Halvex)
  if(TARGET ${_program})
    add_dependencies(build_bench ${_program})
  endif()
endforeach()
