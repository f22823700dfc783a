# Halvex: time from start to "OK" for the demo site, a generated 2,000-file
# / 200 MB site and a site whose folders nest 1,500 levels deep, and requests per second through Halvex against `php -S`
# serving the same unpacked folder directly (wrk, 127.0.0.1 only).
# Run: cmake --build build --target run_halvex_bench
add_executable(halvex_bench ${CMAKE_CURRENT_SOURCE_DIR}/HalvexBench.cpp)
target_link_libraries(halvex_bench PRIVATE korv_build wx::base PkgConfig::LIBZIP)
target_compile_definitions(halvex_bench PRIVATE
  KORV_IDE_DIR="${KORV_IDE_DIR}"
  KORV_BENCH_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
  KORV_BENCH_WORK="${CMAKE_BINARY_DIR}/bench-work")
add_dependencies(halvex_bench Halvex)
add_custom_target(run_halvex_bench COMMAND halvex_bench DEPENDS halvex_bench USES_TERMINAL)
