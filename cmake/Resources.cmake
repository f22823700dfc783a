# Resource scripts, compiled by windres into the layout of a Win32 .res file
# and appended to program files as their resource section
# (platform/ResourceSection.h).
find_program(KORV_WINDRES i686-w64-mingw32-windres REQUIRED)
find_program(KORV_CPP cpp REQUIRED)

# korv_compile_resources(<out var> <name> <rc file> [DEPENDS <files…>]
#                        [INCLUDE_DIRS <dirs…>])
# Compiles the script at build time into <binary dir>/<name>.res and sets
# <out var> to that path. DEPENDS lists the files the script pulls in (icons,
# pictures, headers), so that a change to any of them compiles it again.
function(korv_compile_resources out_var name rc_file)
  cmake_parse_arguments(R "" "" "DEPENDS;INCLUDE_DIRS" ${ARGN})
  get_filename_component(_rc ${rc_file} ABSOLUTE)
  get_filename_component(_rc_dir ${_rc} DIRECTORY)
  set(_res ${CMAKE_CURRENT_BINARY_DIR}/${name}.res)
  set(_includes -I ${_rc_dir})
  foreach(dir IN LISTS R_INCLUDE_DIRS)
    list(APPEND _includes -I ${dir})
  endforeach()
  add_custom_command(
    OUTPUT ${_res}
    COMMAND ${KORV_WINDRES} --preprocessor=${KORV_CPP} --preprocessor-arg=-DRC_INVOKED
            ${_includes} --input-format=rc --output-format=res -i ${_rc} -o ${_res}
    DEPENDS ${_rc} ${R_DEPENDS}
    WORKING_DIRECTORY ${_rc_dir}
    COMMENT "Compiling resources ${rc_file}"
    VERBATIM)
  add_custom_target(${name}_res DEPENDS ${_res})
  set(${out_var} ${_res} PARENT_SCOPE)
endfunction()

# korv_attach_resources(<target> <rc file> [DEPENDS <files…>]
#                       [INCLUDE_DIRS <dirs…>])
# Compiles the script and, after every link of <target>, makes it the
# program file's resource section. A new .res relinks the target.
function(korv_attach_resources target rc_file)
  korv_compile_resources(_res ${target} ${rc_file} ${ARGN})
  add_dependencies(${target} ${target}_res korv_attach_resources)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${_res})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND korv_attach_resources $<TARGET_FILE:${target}> ${_res}
    VERBATIM)
endfunction()
