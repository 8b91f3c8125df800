# Runs one Io script and compares its output and exit status with the
# expected ones. The output is standard output and standard error merged in
# the order written: io reports uncaught exceptions on standard error.
# Inputs: IO, SCRIPT, EXPECTED, STATUS.
get_filename_component(dir "${SCRIPT}" DIRECTORY)
get_filename_component(name "${SCRIPT}" NAME)
execute_process(COMMAND "${IO}" "${name}" WORKING_DIRECTORY "${dir}"
                OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE rc)
file(READ "${EXPECTED}" want)
set(failed FALSE)
if(NOT out STREQUAL want)
  message("--- expected output:\n${want}--- actual output:\n${out}---")
  set(failed TRUE)
endif()
if(NOT rc STREQUAL "${STATUS}")
  message("expected exit status ${STATUS}, got ${rc}")
  set(failed TRUE)
endif()
if(failed)
  message(FATAL_ERROR "${name} failed")
endif()
