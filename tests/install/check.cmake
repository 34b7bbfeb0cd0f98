# Installs the build in BUILD_DIR into a scratch prefix, configures the host
# project in SOURCE_DIR against it (with the same compiler and linker flags,
# so that a sanitizer build stays one), builds it and runs it.
file(REMOVE_RECURSE ${WORK_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK_DIR}/prefix
  RESULT_VARIABLE rc OUTPUT_QUIET)
if(rc)
  message(FATAL_ERROR "install failed: ${rc}")
endif()
# Every installed header sits in the project's one include folder and
# compiles on its own, under C++20, with nothing but that folder.
file(GLOB_RECURSE all_headers RELATIVE ${WORK_DIR}/prefix/include ${WORK_DIR}/prefix/include/*.h)
file(GLOB include_dirs RELATIVE ${WORK_DIR}/prefix/include ${WORK_DIR}/prefix/include/*)
if(NOT include_dirs STREQUAL "${INCLUDE_FOLDER}")
  message(FATAL_ERROR "the include directory holds ${include_dirs}, not just ${INCLUDE_FOLDER}")
endif()
set(include_dir ${WORK_DIR}/prefix/include/${INCLUDE_FOLDER})
file(GLOB_RECURSE headers RELATIVE ${include_dir} ${include_dir}/*.h)
list(LENGTH all_headers all_count)
list(LENGTH headers count)
if(NOT all_count EQUAL count)
  message(FATAL_ERROR "${all_count} headers installed, only ${count} of them under ${INCLUDE_FOLDER}")
endif()
if(count LESS 40)
  message(FATAL_ERROR "only ${count} headers installed")
endif()
foreach(header IN LISTS headers)
  file(WRITE ${WORK_DIR}/alone.cpp "#include \"${header}\"\n")
  execute_process(COMMAND ${CXX_COMPILER} -std=c++20 -fsyntax-only -Wall -Wextra -Wpedantic -Werror
      -I${include_dir} ${WORK_DIR}/alone.cpp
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

# The README's host example, verbatim: built with find_package and with
# pkg-config, and run against the installed module.
file(READ ${README} readme)
string(FIND "${readme}" "<!-- example: host.cpp -->\n```cpp\n" start)
if(start EQUAL -1)
  message(FATAL_ERROR "README.md has no host example")
endif()
string(SUBSTRING "${readme}" ${start} -1 readme)
string(FIND "${readme}" "```cpp\n" open)
math(EXPR open "${open} + 7")
string(SUBSTRING "${readme}" ${open} -1 readme)
string(FIND "${readme}" "\n```\n" close)
math(EXPR close "${close} + 1")
string(SUBSTRING "${readme}" 0 ${close} example)
file(MAKE_DIRECTORY ${WORK_DIR}/readme)
file(WRITE ${WORK_DIR}/readme/host.cpp "${example}")
file(COPY ${SOURCE_DIR}/readme/CMakeLists.txt DESTINATION ${WORK_DIR}/readme)
file(GLOB module ${WORK_DIR}/prefix/lib*/liblogininfo.so)

execute_process(COMMAND ${CMAKE_COMMAND} -S ${WORK_DIR}/readme -B ${WORK_DIR}/readme/build -G ${GENERATOR}
  -DCMAKE_PREFIX_PATH=${WORK_DIR}/prefix "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINK_FLAGS}"
  RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "configuring the README's host failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK_DIR}/readme/build RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "building the README's host with find_package failed")
endif()
execute_process(COMMAND ${WORK_DIR}/readme/build/readme_host ${module} RESULT_VARIABLE rc OUTPUT_VARIABLE out)
message(STATUS "README host (find_package):\n${out}")
if(rc OR NOT out MATCHES "quick list: sid 100, Lobby\nok\n$")
  message(FATAL_ERROR "the README's host (find_package) failed: ${rc}")
endif()

# pkg-config, as a host without CMake builds it.
set(ENV{PKG_CONFIG_PATH} ${WORK_DIR}/prefix/lib/pkgconfig)
execute_process(COMMAND ${PKG_CONFIG} --cflags --libs logininfo OUTPUT_VARIABLE pc RESULT_VARIABLE rc
  OUTPUT_STRIP_TRAILING_WHITESPACE)
if(rc)
  message(FATAL_ERROR "pkg-config does not know logininfo")
endif()
execute_process(COMMAND ${PKG_CONFIG} --variable=module logininfo OUTPUT_VARIABLE pcmodule
  OUTPUT_STRIP_TRAILING_WHITESPACE)
separate_arguments(pc UNIX_COMMAND "${pc}")
separate_arguments(cxxflags UNIX_COMMAND "${CXX_FLAGS} ${LINK_FLAGS}")
execute_process(COMMAND ${CXX_COMPILER} -std=c++20 ${cxxflags} ${WORK_DIR}/readme/host.cpp ${pc} -ldl
    -o ${WORK_DIR}/readme/host-pkgconfig
  RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "building the README's host with pkg-config failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${WORK_DIR}/prefix/lib
    ${WORK_DIR}/readme/host-pkgconfig ${pcmodule}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(rc OR NOT out MATCHES "quick list: sid 100, Lobby\nok\n$")
  message(FATAL_ERROR "the README's host (pkg-config) failed: ${rc}\n${out}")
endif()
message(STATUS "README host (pkg-config): ok")

# A host's own test against the installed emulator (examples/emulator-host):
# built with find_package and with pkg-config, run against the installed
# module, from the built-in demo account and from the installed state file;
# it checks the favourite list row by row and exits non-zero otherwise.
set(emulator_state ${WORK_DIR}/prefix/share/logininfo/demo-account.json)
file(GLOB emulator_library ${WORK_DIR}/prefix/lib*/liblogininfo-emulator.so.*.*.*)
if(NOT EXISTS ${emulator_state} OR NOT emulator_library)
  message(FATAL_ERROR "the emulator's library or demo-account.json is not installed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -S ${EXAMPLES_DIR}/emulator-host -B ${WORK_DIR}/emulator-host -G ${GENERATOR}
  -DCMAKE_PREFIX_PATH=${WORK_DIR}/prefix "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINK_FLAGS}"
  RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "configuring the emulator host against the installed package failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK_DIR}/emulator-host RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "building the emulator host with find_package failed")
endif()
set(emulator_ok "favourite: sid 50006, asid 806, 33 users, \"Retro Games\", owner 2003, remark \"games\", type 2\n")
string(APPEND emulator_ok "ok: [0-9]+ requests answered by the emulator, 4 favourites\n$")
foreach(state "" ${emulator_state})
  execute_process(COMMAND ${WORK_DIR}/emulator-host/emulator_host ${module} ${state}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(rc OR NOT out MATCHES "${emulator_ok}")
    message(FATAL_ERROR "the emulator host (find_package, state \"${state}\") failed: ${rc}\n${out}${err}")
  endif()
endforeach()
message(STATUS "emulator host (find_package):\n${out}")

execute_process(COMMAND ${PKG_CONFIG} --cflags --libs logininfo-emulator OUTPUT_VARIABLE pc RESULT_VARIABLE rc
  OUTPUT_STRIP_TRAILING_WHITESPACE)
if(rc)
  message(FATAL_ERROR "pkg-config does not know logininfo-emulator")
endif()
separate_arguments(pc UNIX_COMMAND "${pc}")
execute_process(COMMAND ${CXX_COMPILER} -std=c++20 ${cxxflags} ${EXAMPLES_DIR}/emulator-host/main.cpp ${pc} -ldl
    -o ${WORK_DIR}/emulator-host/host-pkgconfig
  RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "building the emulator host with pkg-config failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${WORK_DIR}/prefix/lib
    ${WORK_DIR}/emulator-host/host-pkgconfig ${pcmodule}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(rc OR NOT out MATCHES "${emulator_ok}")
  message(FATAL_ERROR "the emulator host (pkg-config) failed: ${rc}\n${out}${err}")
endif()
message(STATUS "emulator host (pkg-config): ok")

# The installed tools find the installed module beside themselves.
execute_process(COMMAND ${WORK_DIR}/prefix/bin/logininfo-sim --version RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(rc OR NOT out MATCHES "^logininfo-sim [0-9]+\\.[0-9]+\\.[0-9]+")
  message(FATAL_ERROR "the installed logininfo-sim --version failed: ${rc}\n${out}")
endif()
execute_process(COMMAND ${WORK_DIR}/prefix/bin/logininfo-sim info RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(rc OR NOT out MATCHES "module: ${WORK_DIR}/prefix/bin/\\.\\./")
  message(FATAL_ERROR "the installed logininfo-sim did not find the installed module: ${rc}\n${out}")
endif()
execute_process(COMMAND ${WORK_DIR}/prefix/bin/logininfo-sim demo --no-hex RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(rc)
  message(FATAL_ERROR "the installed logininfo-sim demo failed: ${rc}\n${out}")
endif()
message(STATUS "installed logininfo-sim: ok")

# A consumer on an older standard is told so when it looks for the package,
# not by errors deep inside a header.
file(MAKE_DIRECTORY ${WORK_DIR}/cxx17)
file(WRITE ${WORK_DIR}/cxx17/CMakeLists.txt
  "cmake_minimum_required(VERSION 3.25)\nproject(cxx17_host LANGUAGES CXX)\nset(CMAKE_CXX_STANDARD 17)\nfind_package(logininfo CONFIG REQUIRED)\n")
execute_process(COMMAND ${CMAKE_COMMAND} -S ${WORK_DIR}/cxx17 -B ${WORK_DIR}/cxx17/build -G ${GENERATOR}
  -DCMAKE_PREFIX_PATH=${WORK_DIR}/prefix
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc OR NOT err MATCHES "logininfo needs C\\+\\+20 or later, but CMAKE_CXX_STANDARD is 17")
  message(FATAL_ERROR "a C++17 consumer was not told that C++20 is needed: ${rc}\n${err}")
endif()
message(STATUS "C++17 consumer: refused with the package's own message")
