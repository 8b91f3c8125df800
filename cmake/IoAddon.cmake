# io_addon(NAME SOURCES file... [LIBRARIES lib...])
# Builds the addon in addons/NAME as a loadable module laid out as the VM's
# loader looks for it, under ${IO_ADDON_DIR}/NAME:
#   protos, depends, io/*.io        copied from the addon's folder
#   _build/dll/libIoNAME.so         the module; its init is IoNAMEInit(context)
# The module reaches the VM through the binding only; its VM symbols resolve
# against the program that loads it.
set(IO_ADDON_DIR ${CMAKE_BINARY_DIR}/lib/io/addons)

function(io_addon name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBRARIES" ${ARGN})
  set(src ${CMAKE_CURRENT_SOURCE_DIR})
  set(dir ${IO_ADDON_DIR}/${name})
  set(target Io${name})
  add_library(${target} MODULE ${A_SOURCES})
  set_target_properties(${target} PROPERTIES
    PREFIX lib
    OUTPUT_NAME Io${name}
    LIBRARY_OUTPUT_DIRECTORY ${dir}/_build/dll
    CXX_VISIBILITY_PRESET hidden)
  target_link_libraries(${target} PRIVATE iowrap ${A_LIBRARIES})
  # The folder's other files, copied whenever they change.
  file(GLOB io_files CONFIGURE_DEPENDS ${src}/io/*.io)
  set(copied)
  foreach(f ${src}/protos ${src}/depends ${io_files})
    if(EXISTS ${f})
      file(RELATIVE_PATH rel ${src} ${f})
      add_custom_command(OUTPUT ${dir}/${rel}
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${f} ${dir}/${rel}
        DEPENDS ${f} VERBATIM)
      list(APPEND copied ${dir}/${rel})
    endif()
  endforeach()
  add_custom_target(${target}_files ALL DEPENDS ${copied})
  add_dependencies(${target} ${target}_files)
  install(DIRECTORY ${dir} DESTINATION ${CMAKE_INSTALL_LIBDIR}/io/addons USE_SOURCE_PERMISSIONS)
endfunction()
