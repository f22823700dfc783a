# lumbrex_bench: start-up of an output program, from its start to its first
# loaded page, on an X display of its own (the window tests' PrivateDisplay).
# run_lumbrex_bench.sh runs it on the demo project and the 2,000-file site.
if(KORV_GUI)
  find_package(X11 REQUIRED)
  add_executable(lumbrex_bench ${CMAKE_CURRENT_LIST_DIR}/LumbrexBench.cpp
                               ${CMAKE_SOURCE_DIR}/tests/shell/window/PrivateDisplay.cpp)
  target_include_directories(lumbrex_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/tests/shell/window)
  target_link_libraries(lumbrex_bench PRIVATE korv_build korv_platform wx::base X11::X11)
  target_compile_definitions(lumbrex_bench PRIVATE KORV_IDE_DIR="${KORV_IDE_DIR}")
  add_dependencies(lumbrex_bench Lumbrex Halvex)
endif()
