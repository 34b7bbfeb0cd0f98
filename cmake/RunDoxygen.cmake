cmake_policy(VERSION 3.25)
# Runs DOXYGEN on DOXYFILE and fails, printing every warning, when doxygen
# warns or fails; OUTPUT (the HTML folder) is written afresh, so that a page
# of a declaration since removed does not stay. Run with cmake -P.
#
# HEADERS (a list, | between items) are the headers the reference covers:
# each must carry a \file description, without which doxygen documents none
# of the header's functions, macros and variables and warns of none either.
foreach(var DOXYGEN DOXYFILE OUTPUT HEADERS)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "RunDoxygen.cmake needs -D${var}=...")
  endif()
endforeach()
string(REPLACE "|" ";" headers "${HEADERS}")
set(undescribed "")
foreach(header IN LISTS headers)
  if(NOT EXISTS ${header})
    # The generated headers are made by the build.
    message(FATAL_ERROR "${header} does not exist: build the project first")
  endif()
  file(STRINGS ${header} described REGEX "^(///|/\\*\\*| \\*) \\\\file")
  if(NOT described)
    string(APPEND undescribed "${header}: warning: the header has no \\file description\n")
  endif()
endforeach()
if(NOT undescribed STREQUAL "")
  message("${undescribed}")
  message(FATAL_ERROR "a header of the reference has no \\file description")
endif()
file(REMOVE_RECURSE ${OUTPUT})
execute_process(COMMAND ${DOXYGEN} ${DOXYFILE}
  RESULT_VARIABLE result
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err)
string(STRIP "${err}" err)
if(NOT result EQUAL 0 OR NOT err STREQUAL "")
  string(REGEX MATCHALL "[^\n]*(warning|error):[^\n]*" warnings "${err}")
  list(LENGTH warnings count)
  message("${out}")
  message("${err}")
  message(FATAL_ERROR "doxygen: ${count} warning(s), exit status ${result}: every public declaration needs its documentation and every reference must resolve")
endif()
if(NOT EXISTS ${OUTPUT}/index.html)
  message(FATAL_ERROR "doxygen wrote no ${OUTPUT}/index.html")
endif()
message(STATUS "API reference: ${OUTPUT}/index.html")
