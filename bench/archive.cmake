# Site archive: the archive writer against Info-ZIP "zip -8" on a generated
# site (make_site.py). Run: build/bench/archive_bench [--files N --mb M --runs R]
add_executable(archive_bench ${CMAKE_CURRENT_LIST_DIR}/ArchiveBench.cpp)
target_link_libraries(archive_bench PRIVATE korv_build wx::base)
target_compile_definitions(archive_bench PRIVATE
  KORV_MAKE_SITE="${CMAKE_CURRENT_LIST_DIR}/make_site.py"
  KORV_BINARY_DIR="${CMAKE_BINARY_DIR}")
