# wxWidgets through wx-config, as imported targets:
#   wx::base     wxBase + wxXml with wxUSE_GUI=0, so that a GUI header included
#                by mistake fails the build. Link it PRIVATE: the define must
#                not reach the GUI programs that use a GUI-free library.
#   wx::baselib  wxBase + wxXml without that define: what a GUI-free library
#                passes on to its users (PUBLIC).
#   wx::gui      the GTK 3 port with aui, stc, webview
find_program(WX_CONFIG wx-config REQUIRED)

function(_korv_wx_target name cflags_args libs_args drop_gui_off)
  execute_process(COMMAND ${WX_CONFIG} --cxxflags ${cflags_args}
                  OUTPUT_VARIABLE _cflags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${WX_CONFIG} --libs ${libs_args}
                  OUTPUT_VARIABLE _libs OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(_cflags UNIX_COMMAND "${_cflags}")
  separate_arguments(_libs UNIX_COMMAND "${_libs}")
  set(_incs "")
  set(_defs "")
  set(_opts "")
  foreach(f IN LISTS _cflags)
    if(f MATCHES "^-I(.*)")
      list(APPEND _incs "${CMAKE_MATCH_1}")
    elseif(f MATCHES "^-D(.*)")
      if(NOT (drop_gui_off AND f STREQUAL "-DwxUSE_GUI=0"))
        list(APPEND _defs "${CMAKE_MATCH_1}")
      endif()
    else()
      list(APPEND _opts "${f}")
    endif()
  endforeach()
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${_incs}"
    INTERFACE_COMPILE_DEFINITIONS "${_defs}"
    INTERFACE_COMPILE_OPTIONS "${_opts}"
    INTERFACE_LINK_LIBRARIES "${_libs}")
endfunction()

_korv_wx_target(wx::base "base" "base,xml" OFF)
_korv_wx_target(wx::baselib "base" "base,xml" ON)
_korv_wx_target(wx::gui "" "std,aui,stc,webview" OFF)
