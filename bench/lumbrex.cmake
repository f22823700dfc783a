# lumbrex_bench: start-up of an output program, from its start to its first
# loaded page, on an X display of its own (the window tests' PrivateDisplay),
# beside bare_webview's on the same site.
# run_lumbrex_bench.sh runs it on the demo project and the 2,000-file site.
if(KORV_GUI)
  find_package(X11 REQUIRED)
  add_executable(lumbrex_bench ${CMAKE_CURRENT_LIST_DIR}/LumbrexBench.cpp
                               ${CMAKE_SOURCE_DIR}/tests/shell/window/PrivateDisplay.cpp)
  target_include_directories(lumbrex_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/tests/shell/window)
  target_link_libraries(lumbrex_bench PRIVATE korv_build korv_platform wx::base X11::X11)
  target_compile_definitions(lumbrex_bench PRIVATE KORV_IDE_DIR="${KORV_IDE_DIR}")
  add_dependencies(lumbrex_bench Lumbrex Halvex bare_webview)
  # The reference it measures against: PHP's built-in server and a plain web view.
  add_executable(bare_webview ${CMAKE_CURRENT_LIST_DIR}/BareWebView.cpp)
  target_link_libraries(bare_webview PRIVATE wx::gui)
  target_compile_definitions(lumbrex_bench PRIVATE KORV_BARE_WEBVIEW="$<TARGET_FILE:bare_webview>")
endif()
