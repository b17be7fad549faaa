# Runs RUN and fails unless it exits with EXPECTED; help must go to
# stdout.
list(FILTER RUN EXCLUDE REGEX "^$")
execute_process(COMMAND ${RUN} RESULT_VARIABLE code
  OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code STREQUAL "${EXPECTED}")
  message(FATAL_ERROR "exit ${code}, expected ${EXPECTED}\nstdout: ${out}\nstderr: ${err}")
endif()
if("${RUN}" MATCHES "--help" AND NOT out MATCHES "Usage")
  message(FATAL_ERROR "help not on stdout: ${out}")
endif()
message(STATUS "exit ${code} as expected")
