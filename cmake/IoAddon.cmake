# io_addon(NAME SOURCES file... [LIBRARIES lib...] [DIRECTORY dir])
# Builds the addon in the current folder as a loadable module laid out as the
# VM's loader looks for it, under ${IO_ADDON_DIR}/NAME (installed), or
# under dir/NAME when DIRECTORY is given (not installed):
#   protos, depends, io/*.io        copied from the addon's folder
#   _build/dll/libIoNAME.so         the module; its init is IoNAMEInit(context)
# The module reaches the VM through the binding only; its VM symbols resolve
# against the program that loads it. Installed, an addon goes to
# <prefix>/lib/io/addons, where an io installed there finds it.
# IO_ADDON_DIR defaults to the build's io/addons: io run in the build folder
# finds the addon there.
if(NOT DEFINED IO_ADDON_DIR)
  set(IO_ADDON_DIR ${CMAKE_BINARY_DIR}/io/addons)
endif()

function(io_addon name)
  cmake_parse_arguments(A "" "DIRECTORY" "SOURCES;LIBRARIES" ${ARGN})
  set(src ${CMAKE_CURRENT_SOURCE_DIR})
  if(A_DIRECTORY)
    set(dir ${A_DIRECTORY}/${name})
  else()
    set(dir ${IO_ADDON_DIR}/${name})
  endif()
  set(target Io${name})
  add_library(${target} MODULE ${A_SOURCES})
  set_target_properties(${target} PROPERTIES
    PREFIX lib
    OUTPUT_NAME Io${name}
    LIBRARY_OUTPUT_DIRECTORY ${dir}/_build/dll
    CXX_VISIBILITY_PRESET hidden)
  # the binding's headers: the installed package's, or this project's own
  if(TARGET iobind::binding)
    target_link_libraries(${target} PRIVATE iobind::binding ${A_LIBRARIES})
  else()
    target_link_libraries(${target} PRIVATE iowrap ${A_LIBRARIES})
  endif()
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
  if(NOT A_DIRECTORY)
    install(DIRECTORY ${dir} DESTINATION lib/io/addons USE_SOURCE_PERMISSIONS)
  endif()
endfunction()
