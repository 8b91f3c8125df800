# Runs one Io script in the empty folder WORK and compares its standard output
# with EXPECTED; it must exit 0 and write nothing to standard error.
# Inputs: IO, SCRIPT, EXPECTED, WORK.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
execute_process(COMMAND "${IO}" "${SCRIPT}" WORKING_DIRECTORY "${WORK}"
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
file(READ "${EXPECTED}" want)
if(NOT out STREQUAL want OR NOT rc STREQUAL "0" OR NOT err STREQUAL "")
  message(FATAL_ERROR "--- expected output:\n${want}--- actual output:\n${out}---\nstatus ${rc}\n${err}")
endif()
