# A program that builds as build_bench does, without korvane's string table,
# for the test that a refusal whose text it cannot load still refuses.
add_executable(build_without_texts ${CMAKE_CURRENT_LIST_DIR}/helpers/BuildWithoutTexts.cpp)
target_link_libraries(build_without_texts PRIVATE korv_build wx::base)
add_dependencies(build_tests build_without_texts)
target_compile_definitions(build_tests PRIVATE KORV_BUILD_WITHOUT_TEXTS="$<TARGET_FILE:build_without_texts>")
