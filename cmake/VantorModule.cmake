# vantor_add_module(<name> [NO_INSTALL] SOURCES ... [LIBS ...])
# A vessel module: Modules/<name>.so in the staged tree (Modules/<name>.dll for the real
# simulator), with the module glue (load and unload entry, GetModuleVersion) linked in.
function(vantor_add_module name)
  cmake_parse_arguments(ARG "NO_INSTALL" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} MODULE ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE vantor_module_glue vantor_host vantor_host_ops ${ARG_LIBS})
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    LIBRARY_OUTPUT_DIRECTORY ${VANTOR_MODULE_DIR}
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  # Test modules stay in the build tree only; the platform's are staged into its own tree.
  if(NOT ARG_NO_INSTALL AND NOT VANTOR_PLATFORM)
    install(TARGETS ${name} LIBRARY DESTINATION ${CMAKE_INSTALL_DATADIR}/vantor/Modules)
  endif()
endfunction()
