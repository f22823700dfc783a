# shell_window_tests: Lumbrex's window seen from outside, each test on an X
# display of its own with a window manager (window/PrivateDisplay.h), so
# the program needs no display of its own. Every run starts the real Halvex and
# takes turns with the other programs that do (see ShellRun).
if(KORV_GUI)
  find_package(X11 REQUIRED)
  file(GLOB _window_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/window/*.cpp)
  add_executable(shell_window_tests ${_window_sources} ${CMAKE_SOURCE_DIR}/tests/common/BaseTestMain.cpp)
  target_include_directories(shell_window_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR}/window)
  target_compile_definitions(shell_window_tests PRIVATE KORV_IDE_DIR="${KORV_IDE_DIR}" KORV_BINARY_DIR="${CMAKE_BINARY_DIR}")
  target_link_libraries(shell_window_tests PRIVATE korv_build korv_platform wx::base X11::X11 GTest::gtest)
  # Each test builds its fixture project with the IDE folder's programs.
  add_dependencies(shell_window_tests Lumbrex Halvex)
  gtest_discover_tests(shell_window_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES LABELS gui TIMEOUT 300)
endif()
