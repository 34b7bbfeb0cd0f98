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

# The messages' declarations are installed, each of them (compiled alone
# above), under their own spelling "protocol/...", and nothing else of the
# protocol folder: the exchange table, the catalog and the wiping of secrets
# stay inside the module.
file(GLOB protocol_headers RELATIVE ${include_dir} ${include_dir}/protocol/*)
list(SORT protocol_headers)
set(expected_protocol_headers protocol/LInfoCommonMessages.h protocol/LInfoGuildMessages.h protocol/LInfoListAnswer.h
  protocol/LInfoMiscMessages.h protocol/LInfoPipMessages.h protocol/LInfoQlistMessages.h protocol/LInfoSlistMessages.h
  protocol/LInfoUserMessages.h)
if(NOT protocol_headers STREQUAL expected_protocol_headers)
  message(FATAL_ERROR "the installed protocol/ headers are\n  ${protocol_headers}\nnot\n  ${expected_protocol_headers}")
endif()

# Every library installed carries the project's prefix, so that none can
# collide with another package's in a shared library folder.
file(GLOB installed_libraries RELATIVE ${WORK_DIR}/prefix/lib ${WORK_DIR}/prefix/lib/*.so*)
list(FILTER installed_libraries EXCLUDE REGEX "^liblogininfo(-[a-z]+)?\\.so(\\.[0-9]+)*$")
if(installed_libraries)
  message(FATAL_ERROR "libraries installed without the project's prefix: ${installed_libraries}")
endif()

# Nothing installed names the build tree: no path into it among the
# installed programs' and libraries' constant data. (The debugging
# information of a debug build names its sources, as it should; so do the
# descriptions of globals that AddressSanitizer keeps among the constants,
# for the sources generated in the build tree: the only build-tree names
# allowed are those of such a source.)
file(GLOB installed_elves ${WORK_DIR}/prefix/lib/*.so.*.*.* ${WORK_DIR}/prefix/lib/liblogininfo.so ${WORK_DIR}/prefix/bin/*)
string(REGEX REPLACE "([][+.*()^$?|\\])" "\\\\\\1" build_dir_re "${BUILD_DIR}")
foreach(elf IN LISTS installed_elves)
  execute_process(COMMAND ${READELF} -p .rodata ${elf} OUTPUT_VARIABLE rodata ERROR_QUIET)
  string(REGEX REPLACE "${build_dir_re}/[^ \n]*\\.(cpp|h)\n" "" rodata "${rodata}")
  string(FIND "${rodata}" "${BUILD_DIR}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "${elf} names the build tree ${BUILD_DIR} in its constant data")
  endif()
endforeach()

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

# The host of docs/host-guide.md (examples/host), which the guide shows
# verbatim: built with find_package and with pkg-config, and run against the
# installed module.
file(READ ${HOST_GUIDE} guide)
file(READ ${EXAMPLES_DIR}/host/host.cpp host_source)
string(FIND "${guide}" "<!-- example: host.cpp -->\n```cpp\n${host_source}```\n" shown)
if(shown EQUAL -1)
  message(FATAL_ERROR "docs/host-guide.md does not show examples/host/host.cpp as it is (after <!-- example: host.cpp -->)")
endif()
# Its whole output, exactly: the five requests the module sends at login,
# the favourites it took from the list answer under their columns' titles
# (a name of two-byte characters padded by its characters), and "ok", which
# it prints once the module is released with no task left on the task
# thread and the database gone.
string(CONCAT guide_host_ok
  "-> uri 1795 to UInfo, 20 bytes\n"
  "-> uri 4614 to SList, 0 bytes\n"
  "-> uri 2311 to SList, 4 bytes\n"
  "-> uri 2054 to SList, 0 bytes\n"
  "-> uri 20743 to SList, 4 bytes\n"
  "Channel id  Short id  Users  Name         Remark\n"
  "50001       801       120    Lobby\n"
  "50002       802       15     Café         coffee\n"
  "50003       803       33     Retro Games  games\n"
  "ok\n")
file(MAKE_DIRECTORY ${WORK_DIR}/guide-host)
file(GLOB module ${WORK_DIR}/prefix/lib*/liblogininfo.so)

execute_process(COMMAND ${CMAKE_COMMAND} -S ${EXAMPLES_DIR}/host -B ${WORK_DIR}/guide-host/build -G ${GENERATOR}
  -DCMAKE_PREFIX_PATH=${WORK_DIR}/prefix "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINK_FLAGS}"
  RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "configuring the guide's host failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK_DIR}/guide-host/build RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "building the guide's host with find_package failed")
endif()
execute_process(COMMAND ${WORK_DIR}/guide-host/build/host ${module} RESULT_VARIABLE rc OUTPUT_VARIABLE out)
message(STATUS "guide host (find_package):\n${out}")
if(rc OR NOT out STREQUAL guide_host_ok)
  message(FATAL_ERROR "the guide's host (find_package) failed: ${rc}\n${out}\nexpected:\n${guide_host_ok}")
endif()

# The same host under valgrind's Memcheck, as the guide shows: with the
# suppressions the SDK installs (the loader's false report on the run path
# $ORIGIN), no error and no lost block, and the same output.
if(DEFINED VALGRIND)
  if(NOT VALGRIND)
    message(FATAL_ERROR "valgrind is absent: the example host is not checked under it (scripts/install-deps.sh installs it)")
  endif()
  set(suppressions ${WORK_DIR}/prefix/share/logininfo/valgrind/logininfo.supp)
  if(NOT EXISTS ${suppressions})
    message(FATAL_ERROR "share/logininfo/valgrind/logininfo.supp is not installed")
  endif()
  execute_process(COMMAND ${VALGRIND} -q --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,indirect
      --suppressions=${suppressions} ${WORK_DIR}/guide-host/build/host ${module}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX MATCHALL "==[0-9]+==[^\n]*" reports "${err}")
  if(rc OR NOT out STREQUAL guide_host_ok OR reports)
    list(JOIN reports "\n" reports)
    message(FATAL_ERROR "the guide's host under valgrind failed: ${rc}\n${out}\nvalgrind:\n${reports}")
  endif()
  message(STATUS "guide host under valgrind (installed suppressions): no error")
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
execute_process(COMMAND ${CXX_COMPILER} -std=c++20 ${cxxflags} ${EXAMPLES_DIR}/host/host.cpp ${pc} -ldl
    -o ${WORK_DIR}/guide-host/host-pkgconfig
  RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "building the guide's host with pkg-config failed")
endif()
# Run as built: the run path pkg-config's Libs give finds the prefix's
# libraries (no LD_LIBRARY_PATH).
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH
    ${WORK_DIR}/guide-host/host-pkgconfig ${pcmodule}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(rc OR NOT out STREQUAL guide_host_ok)
  message(FATAL_ERROR "the guide's host (pkg-config) failed: ${rc}\n${out}\nexpected:\n${guide_host_ok}")
endif()
message(STATUS "guide host (pkg-config): ok")

# The README installed beside the guides: every relative link of it names a
# file of the installed documentation.
set(doc_dir ${WORK_DIR}/prefix/share/doc/logininfo)
file(READ ${doc_dir}/README.md readme)
string(REGEX MATCHALL "\\]\\([^)#: ]+" readme_links "${readme}")
# Without the brackets, which a CMake list would take as quoting.
string(REPLACE "](" "" readme_links "${readme_links}")
list(LENGTH readme_links readme_link_count)
if(readme_link_count LESS 10)
  message(FATAL_ERROR "the installed README has only ${readme_link_count} relative links")
endif()
foreach(link IN LISTS readme_links)
  if(NOT EXISTS ${doc_dir}/${link})
    message(FATAL_ERROR "the installed README links ${link}, which share/doc/logininfo does not hold")
  endif()
endforeach()
message(STATUS "installed README: ${readme_link_count} links, each to an installed file")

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
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH
    ${WORK_DIR}/emulator-host/host-pkgconfig ${pcmodule}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(rc OR NOT out MATCHES "${emulator_ok}")
  message(FATAL_ERROR "the emulator host (pkg-config) failed: ${rc}\n${out}${err}")
endif()
message(STATUS "emulator host (pkg-config): ok")

# The JSON client, installed whole: liblogininfo-json versioned (the soname
# carries the major version, the link-time name stays), its header, which
# compiles alone as C too, and a C program (examples/json-client-c) built
# with find_package (logininfo::json) and with pkg-config. Each runs with
# nothing but what its build put in it (no LD_LIBRARY_PATH): the program's
# RUNPATH names the prefix's library folder, where liblogininfo-json finds
# the emulator and the module beside itself. It checks its version call and
# the favourite list row by row, from the demo account and from the
# installed state file.
set(json_lib_dir ${WORK_DIR}/prefix/lib)
set(json_soname liblogininfo-json.so.${VERSION_MAJOR})
file(READ_SYMLINK ${json_lib_dir}/liblogininfo-json.so json_link)
if(NOT json_link STREQUAL json_soname)
  message(FATAL_ERROR "liblogininfo-json.so points to \"${json_link}\", not to ${json_soname}")
endif()
file(READ_SYMLINK ${json_lib_dir}/${json_soname} json_link)
if(NOT json_link STREQUAL "liblogininfo-json.so.${VERSION}" OR NOT EXISTS ${json_lib_dir}/liblogininfo-json.so.${VERSION})
  message(FATAL_ERROR "${json_soname} points to \"${json_link}\", not to liblogininfo-json.so.${VERSION}")
endif()
execute_process(COMMAND ${READELF} -d ${json_lib_dir}/liblogininfo-json.so.${VERSION} OUTPUT_VARIABLE dynamic RESULT_VARIABLE rc)
if(rc OR NOT dynamic MATCHES "\\(SONAME\\)[^\n]*\\[${json_soname}\\]")
  message(FATAL_ERROR "liblogininfo-json's soname is not ${json_soname}:\n${dynamic}")
endif()
if(NOT EXISTS ${include_dir}/logininfo/json_client.h)
  message(FATAL_ERROR "logininfo/json_client.h is not installed")
endif()
# The C compiler of the same family as the C++ one (gcc for g++, clang for
# clang++), so that the sanitizer flags mean the same.
string(REGEX REPLACE "clang\\+\\+([^/]*)$" "clang\\1" C_COMPILER "${CXX_COMPILER}")
string(REGEX REPLACE "g\\+\\+([^/]*)$" "gcc\\1" C_COMPILER "${C_COMPILER}")
if(C_COMPILER STREQUAL CXX_COMPILER)
  find_program(C_COMPILER NAMES cc REQUIRED)
endif()
file(WRITE ${WORK_DIR}/alone.c "#include \"logininfo/json_client.h\"\n")
execute_process(COMMAND ${C_COMPILER} -std=c11 -fsyntax-only -Wall -Wextra -Wpedantic -Werror -I${include_dir} ${WORK_DIR}/alone.c
  RESULT_VARIABLE rc ERROR_VARIABLE err)
if(rc)
  message(FATAL_ERROR "logininfo/json_client.h does not compile alone as C:\n${err}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -S ${EXAMPLES_DIR}/json-client-c -B ${WORK_DIR}/json-client-c -G ${GENERATOR}
  -DCMAKE_PREFIX_PATH=${WORK_DIR}/prefix -DCMAKE_C_COMPILER=${C_COMPILER} "-DCMAKE_C_FLAGS=${CXX_FLAGS}"
  "-DCMAKE_EXE_LINKER_FLAGS=${LINK_FLAGS}"
  RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "configuring the C client against the installed package failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK_DIR}/json-client-c RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "building the C client with find_package failed")
endif()

execute_process(COMMAND ${PKG_CONFIG} --cflags --libs logininfo-json OUTPUT_VARIABLE pc RESULT_VARIABLE rc
  OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${PKG_CONFIG} --variable=libdir logininfo-json OUTPUT_VARIABLE pclibdir
  OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${PKG_CONFIG} --modversion logininfo-json OUTPUT_VARIABLE pcversion
  OUTPUT_STRIP_TRAILING_WHITESPACE)
if(rc OR NOT pcversion STREQUAL VERSION)
  message(FATAL_ERROR "pkg-config does not know logininfo-json ${VERSION} (${rc}, \"${pcversion}\")")
endif()
separate_arguments(pc UNIX_COMMAND "${pc}")
execute_process(COMMAND ${C_COMPILER} -std=c11 -Wall -Wextra -Werror ${cxxflags} ${EXAMPLES_DIR}/json-client-c/main.c
    "-DEXPECTED_VERSION=\"${pcversion}\"" ${pc} -o ${WORK_DIR}/json-client-c/client-pkgconfig
  RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "building the C client with pkg-config failed")
endif()

file(REAL_PATH ${json_lib_dir}/liblogininfo.so installed_module)
string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" installed_module_re "${installed_module}")
set(json_ok "^module: ${installed_module_re}\nfavourites: the four rows of the demo account\nok: logininfo-json ${VERSION}\n$")
foreach(client ${WORK_DIR}/json-client-c/json_client_c ${WORK_DIR}/json-client-c/client-pkgconfig)
  foreach(state "" ${emulator_state})
    execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${client} ${state}
      RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(rc OR NOT out MATCHES "${json_ok}")
      message(FATAL_ERROR "the C client ${client} (state \"${state}\") failed: ${rc}\n${out}${err}")
    endif()
  endforeach()
endforeach()
message(STATUS "C client of liblogininfo-json (find_package, pkg-config):\n${out}")

# The installed bridge, bin/logininfo-json: it finds liblogininfo-json
# through its RUNPATH, and answers request lines against the emulator.
set(bridge ${WORK_DIR}/prefix/bin/logininfo-json)
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${bridge} --version
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(rc OR NOT out STREQUAL "logininfo-json ${VERSION}\n")
  message(FATAL_ERROR "the installed logininfo-json --version failed: ${rc}\n${out}${err}")
endif()
# Request lines against the emulator (tests/install/bridge.sh): an executed
# one, answered at once; replies in the order sent, a refused kind among
# them; a login, and once its answers have filled the tables, the favourite
# list; then the end of the input, after which the bridge exits 0. Every
# reply and table notice is compared exactly (the login's events, whose
# fields the emulator's tests check, are left out).
find_program(BASH bash REQUIRED)
execute_process(COMMAND ${BASH} ${SOURCE_DIR}/bridge.sh ${bridge} "{\"clock\":\"simulated\"}" ${WORK_DIR}/bridge.err
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(CONCAT bridge_ok
  "{\"@extra\":1,\"@type\":\"tableDescription\",\"columns\":[{\"name\":\"dwSid\",\"title\":\"Channel id\",\"type\":\"dword\"},"
  "{\"name\":\"dwAsid\",\"title\":\"Short id\",\"type\":\"dword\"},{\"name\":\"dwTid\",\"title\":\"Sub-channel\",\"type\":\"dword\","
  "\"values\":[{\"code\":0,\"name\":\"Whole channel\"}]},{\"name\":\"strName\",\"title\":\"Name\",\"type\":\"string\"}],"
  "\"indexColumn\":\"dwSid\",\"kind\":\"table\",\"name\":\"QList\",\"table\":\"tblLoginQList\",\"title\":\"Quick list\"}\n"
  "{\"@extra\":2,\"@type\":\"ok\"}\n"
  "{\"@extra\":3,\"@type\":\"error\",\"message\":\"field '@type': no kind 'nosuch'\"}\n"
  "{\"@extra\":\"login\",\"@type\":\"ok\"}\n"
  "{\"@extra\":\"login\",\"@type\":\"tableChange\",\"change\":\"columns\",\"changed\":15,\"container\":\"tblLoginUInfo\",\"name\":\"UInfo\"}\n"
  "{\"@extra\":\"login\",\"@type\":\"tableChange\",\"added\":4,\"change\":\"rows\",\"changed\":0,\"container\":\"tblLoginSList\",\"name\":\"SList\",\"removed\":0}\n"
  "{\"@extra\":\"login\",\"@type\":\"tableChange\",\"added\":3,\"change\":\"rows\",\"changed\":0,\"container\":\"tblLoginGuild\",\"name\":\"Guild\",\"removed\":0}\n"
  "{\"@extra\":\"login\",\"@type\":\"tableChange\",\"added\":1,\"change\":\"rows\",\"changed\":0,\"container\":\"tblLoginQList\",\"name\":\"QList\",\"removed\":0}\n"
  "{\"@extra\":4,\"@type\":\"table\",\"indexColumn\":\"dwSid\",\"name\":\"SList\",\"rows\":["
  "{\"bLimit\":false,\"bPublic\":true,\"dwAsid\":801,\"dwCollectedType\":0,\"dwLogoIndex\":1,\"dwOwner\":2002,\"dwPid\":0,"
  "\"dwSid\":50001,\"dwType\":1,\"dwUsers\":120,\"strCustLogoUrl\":\"\",\"strName\":\"Lobby\",\"strRemark\":\"\"},"
  "{\"bLimit\":false,\"bPublic\":true,\"dwAsid\":803,\"dwCollectedType\":0,\"dwLogoIndex\":3,\"dwOwner\":2003,\"dwPid\":0,"
  "\"dwSid\":50003,\"dwType\":2,\"dwUsers\":15,\"strCustLogoUrl\":\"\",\"strName\":\"Café Nocturne\",\"strRemark\":\"coffee\"},"
  "{\"bLimit\":false,\"bPublic\":true,\"dwAsid\":804,\"dwCollectedType\":1,\"dwLogoIndex\":4,\"dwOwner\":2003,\"dwPid\":0,"
  "\"dwSid\":50004,\"dwType\":1,\"dwUsers\":260,\"strCustLogoUrl\":\"\",\"strName\":\"夜猫子频道\",\"strRemark\":\"\"},"
  "{\"bLimit\":false,\"bPublic\":true,\"dwAsid\":806,\"dwCollectedType\":2,\"dwLogoIndex\":6,\"dwOwner\":2003,\"dwPid\":0,"
  "\"dwSid\":50006,\"dwType\":1,\"dwUsers\":33,\"strCustLogoUrl\":\"\",\"strName\":\"Retro Games\",\"strRemark\":\"games\"}"
  "],\"table\":\"tblLoginSList\"}\n"
  "{\"@extra\":5,\"@type\":\"clock\",\"now\":0,\"simulated\":true}\n"
  "exit 0\n")
if(rc OR NOT out STREQUAL bridge_ok)
  file(READ ${WORK_DIR}/bridge.err bridge_err)
  message(FATAL_ERROR "the installed logininfo-json bridge answered otherwise: ${rc}\n${out}\nexpected:\n${bridge_ok}${err}\n"
    "its standard error:\n${bridge_err}")
endif()
message(STATUS "installed logininfo-json bridge: ok")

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

# Before 1.0 a minor release may break: the package answers a request for
# its own major.minor (any patch of it at or below its own), and no other
# 0.x; from 1.0 on, any older minor of its major too.
file(MAKE_DIRECTORY ${WORK_DIR}/versions)
string(REGEX MATCH "^([0-9]+)\\.([0-9]+)" major_minor "${VERSION}")
math(EXPR minor_before "${CMAKE_MATCH_2} - 1")
math(EXPR minor_after "${CMAKE_MATCH_2} + 1")
set(version_cases "${major_minor}:found" "${major_minor}.0:found" "${CMAKE_MATCH_1}.${minor_after}:not found")
# An older minor of the same major: refused before 1.0, taken from 1.0 on.
if(minor_before GREATER_EQUAL 0 AND CMAKE_MATCH_1 EQUAL 0)
  list(APPEND version_cases "${CMAKE_MATCH_1}.${minor_before}:not found")
elseif(minor_before GREATER_EQUAL 0)
  list(APPEND version_cases "${CMAKE_MATCH_1}.${minor_before}:found")
endif()
foreach(case IN LISTS version_cases)
  string(REPLACE ":" ";" case "${case}")
  list(GET case 0 asked)
  list(GET case 1 expected)
  file(WRITE ${WORK_DIR}/versions/CMakeLists.txt
    "cmake_minimum_required(VERSION 3.25)\nproject(versions LANGUAGES C)\nfind_package(logininfo ${asked} CONFIG)\n"
    "if(logininfo_FOUND)\n  message(STATUS \"logininfo: found\")\nelse()\n  message(STATUS \"logininfo: not found\")\nendif()\n")
  file(REMOVE_RECURSE ${WORK_DIR}/versions/build)
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${WORK_DIR}/versions -B ${WORK_DIR}/versions/build -G ${GENERATOR}
    -DCMAKE_PREFIX_PATH=${WORK_DIR}/prefix -DCMAKE_C_COMPILER=${C_COMPILER}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(rc OR NOT out MATCHES "-- logininfo: ${expected}\n")
    message(FATAL_ERROR "find_package(logininfo ${asked}) of ${VERSION}: not \"${expected}\" (${rc})\n${out}${err}")
  endif()
endforeach()
message(STATUS "find_package(logininfo VERSION) of ${VERSION}: ${version_cases}")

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
