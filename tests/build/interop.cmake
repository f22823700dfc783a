# The archive tests read the writer's output back with libzip, the library the
# web server program uses.
target_link_libraries(build_tests PRIVATE PkgConfig::LIBZIP)
