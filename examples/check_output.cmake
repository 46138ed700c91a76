# SPDX-License-Identifier: BSD-3-Clause
# Runs PROGRAM with ARGUMENTS (a ;-list) and compares its standard output,
# without the first line, with the file EXPECTED.
execute_process(COMMAND ${PROGRAM} ${ARGUMENTS} OUTPUT_VARIABLE output ERROR_VARIABLE errors
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} exited with ${result}\n${output}${errors}")
endif()
string(FIND "${output}" "\n" first_line_end)
math(EXPR body_start "${first_line_end} + 1")
string(SUBSTRING "${output}" ${body_start} -1 body)
file(READ ${EXPECTED} expected)
if(NOT body STREQUAL expected)
  message(FATAL_ERROR "output of ${PROGRAM} differs from ${EXPECTED}\n--- expected\n${expected}--- got\n${body}")
endif()
