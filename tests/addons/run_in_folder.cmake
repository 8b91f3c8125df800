# Runs one Io script in a fresh folder WORK whose io/addons holds a copy of
# FIXTURES, and compares its output (standard output and error, merged) with
# EXPECTED; it must exit 0. Inputs: IO, SCRIPT, EXPECTED, WORK, FIXTURES.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/io")
file(COPY "${FIXTURES}/" DESTINATION "${WORK}/io/addons" USE_SOURCE_PERMISSIONS)
get_filename_component(name "${SCRIPT}" NAME)
file(COPY "${SCRIPT}" DESTINATION "${WORK}")
execute_process(COMMAND "${IO}" "${name}" WORKING_DIRECTORY "${WORK}"
                OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE rc)
file(READ "${EXPECTED}" want)
if(NOT out STREQUAL want OR NOT rc STREQUAL "0")
  message(FATAL_ERROR "--- expected output:\n${want}--- actual output:\n${out}---\nstatus ${rc}")
endif()
