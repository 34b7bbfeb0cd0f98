# Installs the build in BUILD_DIR into a scratch prefix, configures the host
# project in SOURCE_DIR against it (with the same compiler and linker flags,
# so that a sanitizer build stays one), builds it and runs it.
file(REMOVE_RECURSE ${WORK_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK_DIR}/prefix
  RESULT_VARIABLE rc OUTPUT_QUIET)
if(rc)
  message(FATAL_ERROR "install failed: ${rc}")
endif()
# Every installed header compiles on its own, under C++20, with nothing but
# the installed include folder.
file(GLOB_RECURSE headers RELATIVE ${WORK_DIR}/prefix/include ${WORK_DIR}/prefix/include/*.h)
list(LENGTH headers count)
if(count LESS 40)
  message(FATAL_ERROR "only ${count} headers installed")
endif()
foreach(header IN LISTS headers)
  file(WRITE ${WORK_DIR}/alone.cpp "#include \"${header}\"\n")
  execute_process(COMMAND ${CXX_COMPILER} -std=c++20 -fsyntax-only -Wall -Wextra -Wpedantic -Werror
      -I${WORK_DIR}/prefix/include ${WORK_DIR}/alone.cpp
    RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(rc)
    message(FATAL_ERROR "${header} does not compile alone:\n${err}")
  endif()
endforeach()
message(STATUS "${count} installed headers compile alone")

execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/build -G ${GENERATOR}
  -DCMAKE_PREFIX_PATH=${WORK_DIR}/prefix "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINK_FLAGS}"
  RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "configuring the host against the installed package failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK_DIR}/build RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "building the host failed")
endif()
execute_process(COMMAND ${WORK_DIR}/build/installed_host RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "the installed host failed")
endif()
