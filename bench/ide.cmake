# ide_bench: bulk exclusion in the Project Files pane and the excluded-files
# view, typing in a large text document, the Build command with its dialog
# and the property form's start-page box, in korvane's own windows (run it
# under Xvfb). It carries korvane's resources, as the IDE reads its texts
# from them; its builds take Lumbrex, Halvex and the PHP runtime from the
# build tree's IDE folder.
if(KORV_GUI)
  add_executable(ide_bench ${CMAKE_CURRENT_LIST_DIR}/IdeBench.cpp)
  target_include_directories(ide_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(ide_bench PRIVATE korv_ide)
  target_compile_definitions(ide_bench PRIVATE KORV_IDE_DIR="${KORV_IDE_DIR}")
  add_dependencies(ide_bench Lumbrex Halvex)
  korv_attach_resources(ide_bench ${KORV_KORVANE_RC} DEPENDS ${KORV_KORVANE_RC_DEPENDS})
endif()
