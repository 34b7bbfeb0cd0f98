# Makes the Debian packages of the build in BUILD_DIR with cpack (its own
# CPackConfig.cmake: the packaging rules of cmake/LInfoPackaging.cmake as they
# are, into WORK_DIR), checks each package's files and control fields against
# the tables below, runs lintian on them when it is installed, then unpacks
# them all into one scratch root and builds and runs the examples, the tools
# and the Python package from that root alone.
#
# The packages install under /usr whatever the build's prefix is; the library
# folder is the build's (LIBDIR: lib in the debug build, Debian's multiarch
# folder in the deb preset's build, whose prefix is /usr).
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

# What the build was configured with (the packaging rules come after the
# tests in the configure run, so they are read here, from the cache).
load_cache(${BUILD_DIR} READ_WITH_PREFIX build_ CMAKE_INSTALL_LIBDIR CMAKE_BUILD_TYPE CMAKE_SKIP_INSTALL_RPATH
  LINFO_PKGCONFIG_RPATH LINFO_MAN_PAGES LINFO_DEB_RELEASE LINFO_DEB_MAINTAINER)
set(LIBDIR ${build_CMAKE_INSTALL_LIBDIR})
string(TOLOWER "${build_CMAKE_BUILD_TYPE}" CONFIG)
if(CONFIG STREQUAL "")
  set(CONFIG noconfig)
endif()
set(SKIP_RPATH ${build_CMAKE_SKIP_INSTALL_RPATH})
set(PC_RPATH ${build_LINFO_PKGCONFIG_RPATH})
set(DEB_VERSION ${VERSION}-${build_LINFO_DEB_RELEASE})
set(MAINTAINER "${build_LINFO_DEB_MAINTAINER}")
if(NOT build_LINFO_MAN_PAGES)
  message(FATAL_ERROR "the build makes no manual pages (LINFO_MAN_PAGES is off: is help2man installed?)")
endif()

function(fail text)
  message(FATAL_ERROR "${text}")
endfunction()

# Runs a command; fails naming WHAT when it exits non-zero, or when it has
# not ended after ten minutes (a hang: the slowest step, cpack, takes
# seconds). Its output lands in <var>_out and <var>_err of the caller.
function(run var what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 600)
  if(NOT rc STREQUAL "0")
    fail("${what} failed (${rc}):\n${out}${err}")
  endif()
  set(${var}_out "${out}" PARENT_SCOPE)
  set(${var}_err "${err}" PARENT_SCOPE)
endfunction()

function(expect_equal what got expected)
  if(NOT got STREQUAL expected)
    fail("${what}:\n--- got\n${got}\n--- expected\n${expected}\n")
  endif()
endfunction()

find_program(DPKG_DEB dpkg-deb REQUIRED)
find_program(DPKG dpkg REQUIRED)
run(arch "dpkg --print-architecture" ${DPKG} --print-architecture)
string(STRIP "${arch_out}" ARCH)

# ---- the packages
run(cpack "cpack of ${BUILD_DIR}" ${CPACK} --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK_DIR}/packages)
set(runtime liblogininfo${VERSION_MAJOR})
set(packages ${runtime} liblogininfo-dev logininfo-tools python3-logininfo-json logininfo-doc)
# The documentation is the same on every machine.
foreach(package IN LISTS packages)
  set(arch_${package} ${ARCH})
endforeach()
set(arch_logininfo-doc all)
file(GLOB debs RELATIVE ${WORK_DIR}/packages ${WORK_DIR}/packages/*.deb)
list(SORT debs)
set(expected_debs "")
foreach(package IN LISTS packages)
  list(APPEND expected_debs ${package}_${DEB_VERSION}_${arch_${package}}.deb)
endforeach()
list(SORT expected_debs)
expect_equal("the .deb files cpack made" "${debs}" "${expected_debs}")

# ---- what each package holds. The whole installation (cmake --install, no
# component) is the reference for the headers, and every file of it is in
# exactly one package: a file left out of every component shows here.
set(lib usr/${LIBDIR})
set(full ${WORK_DIR}/full)
run(install "cmake --install of the whole build" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${full}/usr)
file(GLOB_RECURSE full_files LIST_DIRECTORIES false RELATIVE ${full} ${full}/*)
set(headers "")
foreach(file IN LISTS full_files)
  if(file MATCHES "^usr/include/")
    list(APPEND headers "-rw-r--r-- ${file}")
  endif()
endforeach()
list(LENGTH headers header_count)
if(header_count LESS 40)
  fail("only ${header_count} headers in the whole installation")
endif()

set(docs_of "")
foreach(package IN LISTS packages)
  set(docs_${package}
    "-rw-r--r-- usr/share/doc/${package}/changelog.Debian.gz" "-rw-r--r-- usr/share/doc/${package}/copyright")
endforeach()

# The versioned libraries: the real file, the soname link (runtime) and the
# link-time name (development).
set(versioned protocomm fmbase fmutility wire emulator json)
set(expect_${runtime} "-rw-r--r-- ${lib}/liblogininfo.so" ${docs_${runtime}}
  "-rw-r--r-- usr/share/lintian/overrides/${runtime}")
set(expect_liblogininfo-dev ${headers} ${docs_liblogininfo-dev}
  "-rw-r--r-- ${lib}/cmake/logininfo/logininfoConfig.cmake"
  "-rw-r--r-- ${lib}/cmake/logininfo/logininfoConfigVersion.cmake"
  "-rw-r--r-- ${lib}/cmake/logininfo/logininfoTargets-${CONFIG}.cmake"
  "-rw-r--r-- ${lib}/cmake/logininfo/logininfoTargets.cmake"
  "-rw-r--r-- ${lib}/pkgconfig/logininfo.pc"
  "-rw-r--r-- ${lib}/pkgconfig/logininfo-emulator.pc"
  "-rw-r--r-- ${lib}/pkgconfig/logininfo-json.pc"
  "-rw-r--r-- usr/share/logininfo/LOGINTABLE.xml"
  "-rw-r--r-- usr/share/logininfo/demo-account.json"
  "-rw-r--r-- usr/share/logininfo/tables.md"
  "-rw-r--r-- usr/share/logininfo/valgrind/logininfo.supp")
foreach(name IN LISTS versioned)
  list(APPEND expect_${runtime}
    "-rw-r--r-- ${lib}/liblogininfo-${name}.so.${VERSION}"
    "lrwxrwxrwx ${lib}/liblogininfo-${name}.so.${VERSION_MAJOR} -> liblogininfo-${name}.so.${VERSION}")
  list(APPEND expect_liblogininfo-dev
    "lrwxrwxrwx ${lib}/liblogininfo-${name}.so -> liblogininfo-${name}.so.${VERSION_MAJOR}")
endforeach()
set(tools logininfo-sim logininfo-info logininfo-json)
set(expect_logininfo-tools ${docs_logininfo-tools})
foreach(tool IN LISTS tools)
  list(APPEND expect_logininfo-tools "-rwxr-xr-x usr/bin/${tool}" "-rw-r--r-- usr/share/man/man1/${tool}.1.gz")
endforeach()
set(python_dir usr/lib/python3/dist-packages/logininfo_json)
set(expect_python3-logininfo-json ${docs_python3-logininfo-json})
foreach(file __init__.py _configured.py _library.py client.py py.typed)
  list(APPEND expect_python3-logininfo-json "-rw-r--r-- ${python_dir}/${file}")
endforeach()

# The documentation: the guides, the licence, the changes and the examples
# (each of these named), and whatever else the whole installation puts in
# share/doc/logininfo (the API reference, when it is built).
set(expect_logininfo-doc ${docs_logininfo-doc})
foreach(file IN LISTS full_files)
  if(file MATCHES "^usr/share/doc/logininfo/")
    list(APPEND expect_logininfo-doc "-rw-r--r-- ${file}")
  endif()
endforeach()
foreach(file README.md demo-session.svg LICENSE CHANGELOG.md architecture.md tables.md wire.md host-guide.md sim.md json-client.md
             installing.md testing.md benchmarks.md budgets.md examples/host/host.cpp examples/host/CMakeLists.txt
             examples/emulator-host/main.cpp examples/json-client-c/main.c examples/python/session.py
             examples/node/package.json examples/node/session.js)
  if(NOT "-rw-r--r-- usr/share/doc/logininfo/${file}" IN_LIST expect_logininfo-doc)
    fail("the whole installation has no usr/share/doc/logininfo/${file}")
  endif()
endforeach()

set(all_packaged "")
foreach(package IN LISTS packages)
  set(deb ${WORK_DIR}/packages/${package}_${DEB_VERSION}_${arch_${package}}.deb)
  run(contents "dpkg-deb -c ${package}" ${DPKG_DEB} -c ${deb})
  string(REGEX REPLACE "\n$" "" contents "${contents_out}")
  string(REPLACE "\n" ";" contents "${contents}")
  set(got "")
  foreach(line IN LISTS contents)
    # drwxr-xr-x root/root 0 2027-01-02 09:00 ./usr/bin/
    if(NOT line MATCHES "^([-dl][-rwxst]+) ([^ ]+) +[0-9]+ [0-9-]+ [0-9:]+ \\./(.*)$")
      fail("${package}: a line of dpkg-deb -c not understood: ${line}")
    endif()
    set(mode ${CMAKE_MATCH_1})
    set(owner ${CMAKE_MATCH_2})
    set(path "${CMAKE_MATCH_3}")
    if(NOT owner STREQUAL "root/root")
      fail("${package}: ${path} belongs to ${owner}, not root/root")
    endif()
    if(mode MATCHES "^d")
      if(NOT mode STREQUAL "drwxr-xr-x")
        fail("${package}: the folder ${path} has the mode ${mode}")
      endif()
      continue()
    endif()
    list(APPEND got "${mode} ${path}")
    string(REGEX REPLACE " -> .*" "" plain "${path}")
    list(APPEND all_packaged "${plain}")
  endforeach()
  list(SORT got)
  set(expected ${expect_${package}})
  list(SORT expected)
  string(REPLACE ";" "\n" got "${got}")
  string(REPLACE ";" "\n" expected "${expected}")
  expect_equal("the files of ${package}" "${got}" "${expected}")
endforeach()
# Each package's own copyright and changelog, and the lintian override, are
# the packages' (not in the installation).
list(JOIN packages "|" package_names)
list(FILTER all_packaged EXCLUDE REGEX "^usr/share/doc/(${package_names})/|^usr/share/lintian/")
list(SORT all_packaged)
list(SORT full_files)
string(REPLACE ";" "\n" all_packaged "${all_packaged}")
string(REPLACE ";" "\n" full_files "${full_files}")
expect_equal("the packages together against the whole installation" "${all_packaged}" "${full_files}")
list(JOIN debs ", " deb_names)
message(STATUS "the files of ${deb_names}: as expected")

# ---- control fields. Depends: the other packages of the set at this very
# version, and what dpkg-shlibdeps finds the ELF files link, each at the
# least version it names.
set(fields_${runtime} "Section: libs")
set(shlibs_${runtime} libc6 libgcc-s1 libpugixml1v5 libstdc++6 libsystemd0 zlib1g)
set(fields_liblogininfo-dev "Section: libdevel" "Depends: ${runtime} (= ${DEB_VERSION})")
set(shlibs_liblogininfo-dev "")
set(fields_logininfo-tools "Section: utils" "Depends: ${runtime} (= ${DEB_VERSION})")
set(shlibs_logininfo-tools libc6 libgcc-s1 libpugixml1v5 libstdc++6)
# g++ links with --as-needed (Debian's default), which drops logininfo-sim's
# libz; clang++ keeps every library named, and with it zlib1g.
if(CXX_COMPILER_ID STREQUAL "Clang")
  list(APPEND shlibs_logininfo-tools zlib1g)
endif()
set(fields_python3-logininfo-json "Section: python" "Depends: ${runtime} (= ${DEB_VERSION}), python3")
set(shlibs_python3-logininfo-json "")
set(fields_logininfo-doc "Section: doc")
set(shlibs_logininfo-doc "")
foreach(package IN LISTS packages)
  set(deb ${WORK_DIR}/packages/${package}_${DEB_VERSION}_${arch_${package}}.deb)
  run(fields "dpkg-deb -f ${package}" ${DPKG_DEB} -f ${deb} Package Version Architecture Section Priority Maintainer Depends)
  string(REGEX MATCH "Depends: [^\n]*" depends "${fields_out}")
  # The dependencies dpkg-shlibdeps adds come after the set's own ones.
  set(own "")
  foreach(field IN LISTS fields_${package})
    if(field MATCHES "^Depends: ")
      set(own "${field}")
    endif()
  endforeach()
  set(shlib_depends "")
  foreach(dependency IN LISTS shlibs_${package})
    string(REPLACE "+" "\\+" dependency "${dependency}")
    string(APPEND shlib_depends ", ${dependency} \\(>= [0-9:.~+a-z-]+\\)")
  endforeach()
  if(own STREQUAL "" AND NOT shlib_depends STREQUAL "")
    string(REGEX REPLACE "^, " "Depends: " depends_re "${shlib_depends}")
  else()
    string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" depends_re "${own}")
    string(APPEND depends_re "${shlib_depends}")
  endif()
  if(NOT depends MATCHES "^${depends_re}$")
    fail("${package}'s Depends is \"${depends}\", not \"${depends_re}\" (a regular expression)")
  endif()
  string(REGEX REPLACE "Depends: [^\n]*\n" "" fields "${fields_out}")
  set(expected "Package: ${package}\nVersion: ${DEB_VERSION}\nArchitecture: ${arch_${package}}\n")
  foreach(field IN LISTS fields_${package})
    if(field MATCHES "^Section: ")
      string(APPEND expected "${field}\n")
    endif()
  endforeach()
  string(APPEND expected "Priority: optional\nMaintainer: ${MAINTAINER}\n")
  expect_equal("the fields of ${package}" "${fields}" "${expected}")
  message(STATUS "${package}: ${depends}")
  # A short description and a long one.
  run(description "dpkg-deb -f ${package} Description" ${DPKG_DEB} -f ${deb} Description)
  if(NOT description_out MATCHES "^[a-z][^\n]+\n( [^\n]+\n)+$")
    fail("${package}: no short and long description:\n${description_out}")
  endif()
endforeach()
# The runtime package: a shlibs file that makes another package depend on
# this very version, and the loader's cache refreshed by a trigger.
run(control "dpkg-deb -e ${runtime}" ${DPKG_DEB} -e ${WORK_DIR}/packages/${runtime}_${DEB_VERSION}_${ARCH}.deb
  ${WORK_DIR}/control)
foreach(file shlibs triggers)
  if(NOT EXISTS ${WORK_DIR}/control/${file})
    fail("${runtime} has no ${file} control file")
  endif()
endforeach()
file(READ ${WORK_DIR}/control/shlibs shlibs)
set(expected "")
foreach(name emulator fmbase fmutility json protocomm wire)
  string(APPEND expected "liblogininfo-${name} ${VERSION_MAJOR} ${runtime} (= ${DEB_VERSION})\n")
endforeach()
expect_equal("the shlibs file of ${runtime}" "${shlibs}" "${expected}")
file(READ ${WORK_DIR}/control/triggers triggers)
expect_equal("the triggers of ${runtime}" "${triggers}" "activate-noawait ldconfig\n")

# ---- lintian: no error (the runtime package overrides one, for the module
# alone: it has no soname on purpose; checked below), and no warning but the
# ones chosen:
#   initial-upload-closes-no-bugs    the changelog closes no bug of Debian's tracker (not an upload to Debian)
#   maintscript-calls-ldconfig       CPack writes postinst/postrm calling ldconfig; the trigger does it too
#   package-name-doesnt-match-sonames  one package holds the libraries released together at one version
#   pkg-config-unavailable-for-cross-compilation  only with a library folder that is not multiarch (the
#                                    debug build's lib; the deb preset's build puts them in the multiarch one)
set(allowed_warnings initial-upload-closes-no-bugs maintscript-calls-ldconfig package-name-doesnt-match-sonames)
if(NOT LIBDIR MATCHES "/")
  list(APPEND allowed_warnings pkg-config-unavailable-for-cross-compilation)
endif()
find_program(LINTIAN lintian)
if(LINTIAN)
  file(GLOB deb_paths ${WORK_DIR}/packages/*.deb)
  execute_process(COMMAND ${LINTIAN} --no-cfg ${deb_paths} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err
    TIMEOUT 600)
  string(REGEX MATCHALL "(^|\n)[EW]: [^\n]*" tags "${out}")
  set(unexpected "")
  foreach(tag IN LISTS tags)
    string(STRIP "${tag}" tag)
    if(tag MATCHES "^W: [^:]+: ([^ ]+)" AND CMAKE_MATCH_1 IN_LIST allowed_warnings)
      continue()
    endif()
    string(APPEND unexpected "${tag}\n")
  endforeach()
  if(NOT unexpected STREQUAL "" OR (NOT rc STREQUAL "0" AND NOT rc STREQUAL "2"))
    fail("lintian (${rc}) reports:\n${unexpected}\nits whole output:\n${out}${err}")
  endif()
  list(JOIN allowed_warnings ", " allowed)
  message(STATUS "lintian: no error, no warning but ${allowed}")
else()
  message(STATUS "lintian is not installed: the packages are not checked with it (scripts/install-deps.sh installs it)")
endif()

# ---- everything unpacked into one root
set(root ${WORK_DIR}/root)
foreach(package IN LISTS packages)
  run(unpack "dpkg-deb -x ${package}" ${DPKG_DEB} -x ${WORK_DIR}/packages/${package}_${DEB_VERSION}_${arch_${package}}.deb ${root})
endforeach()

# The one lintian override, as narrow as written: that tag, that file.
file(READ ${root}/usr/share/lintian/overrides/${runtime} overrides)
string(REGEX REPLACE "(^|\n)#[^\n]*" "" overrides "${overrides}")
string(STRIP "${overrides}" overrides)
expect_equal("the lintian overrides of ${runtime}" "${overrides}"
  "${runtime}: sharedobject-in-library-directory-missing-soname [${lib}/liblogininfo.so]")

# No text file of the packages names this build tree or the source tree
# (a manual page made from the build's --help, a configured file). The ELF
# files keep the build tree's module as their fallback, which they only use
# when the installed one is absent.
file(GLOB_RECURSE unpacked LIST_DIRECTORIES false ${root}/*)
foreach(file IN LISTS unpacked)
  if(IS_SYMLINK ${file})
    continue()
  endif()
  file(READ ${file} head LIMIT 4 HEX)
  if(head STREQUAL "7f454c46")
    # The run paths: none when the build leaves them out (the deb preset,
    # the libraries being in the loader's path), otherwise only ones
    # relative to the file ($ORIGIN), never a folder of the build machine.
    run(dynamic "readelf -d ${file}" ${READELF} -d ${file})
    string(REGEX MATCHALL "\\((RPATH|RUNPATH)\\)[^\n]*\\[[^]\n]*\\]" paths "${dynamic_out}")
    foreach(path IN LISTS paths)
      if(SKIP_RPATH OR NOT path MATCHES "\\[(\\$ORIGIN[^:]*)(:\\$ORIGIN[^:]*)*\\]$")
        fail("${file} has the run path ${path}")
      endif()
    endforeach()
    continue()
  endif()
  if(file MATCHES "\\.gz$")
    run(zcat "zcat ${file}" zcat ${file})
    set(text "${zcat_out}")
  else()
    file(READ ${file} text)
  endif()
  foreach(tree ${BUILD_DIR} ${PROJECT_DIR})
    string(FIND "${text}" "${tree}" at)
    if(NOT at EQUAL -1)
      fail("${file} names ${tree}")
    endif()
  endforeach()
endforeach()

# The manual pages name their tool, and man reads them.
set(summary_logininfo-sim "the login-info module against an emulated back end")
set(summary_logininfo-info "list what the login-info module offers a host")
set(summary_logininfo-json "drive the login-info module with JSON objects, one a line")
find_program(MAN man)
foreach(tool IN LISTS tools)
  run(zcat "zcat ${tool}.1.gz" zcat ${root}/usr/share/man/man1/${tool}.1.gz)
  string(TOUPPER ${tool} upper)
  set(summary "${summary_${tool}}")
  if(NOT zcat_out MATCHES "\n\\.TH ${upper} \"1\" [^\n]* \"${tool} ${VERSION}\" \"User Commands\"\n\\.SH NAME\n${tool} \\\\- ${summary}\n")
    fail("the manual page of ${tool} does not name it:\n${zcat_out}")
  endif()
  if(MAN)
    run(man "man -l ${tool}.1.gz" ${CMAKE_COMMAND} -E env MANWIDTH=200 MAN_KEEP_FORMATTING= ${MAN} -P cat -l
      ${root}/usr/share/man/man1/${tool}.1.gz)
    # Bold and underline as overstrikes, when man gives them: the plain text.
    string(ASCII 8 backspace)
    string(REGEX REPLACE ".${backspace}" "" man_text "${man_out}")
    if(NOT man_text MATCHES "\nNAME\n +${tool} - ${summary_${tool}}\n")
      fail("man -l of ${tool}.1.gz does not show its name:\n${man_text}")
    endif()
  endif()
endforeach()
list(JOIN tools ", " tool_names)
message(STATUS "the manual pages of ${tool_names}: named")

# ---- built and run from the root alone. The programs run with
# LD_LIBRARY_PATH into the root's library folder: installed for real, the
# libraries are in the loader's path.
set(root_lib ${root}/${lib})
set(run_env ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${root_lib})
set(module ${root_lib}/liblogininfo.so)
set(state ${root}/usr/share/logininfo/demo-account.json)
set(emulator_ok "favourite: sid 50006, asid 806, 33 users, \"Retro Games\", owner 2003, remark \"games\", type 2\n")
string(APPEND emulator_ok "ok: [0-9]+ requests answered by the emulator, 4 favourites\n$")
file(REAL_PATH ${module} real_module)
string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" real_module_re "${real_module}")
set(json_ok "^module: ${real_module_re}\nfavourites: the four rows of the demo account\nok: logininfo-json ${VERSION}\n$")

string(REGEX REPLACE "clang\\+\\+([^/]*)$" "clang\\1" C_COMPILER "${CXX_COMPILER}")
string(REGEX REPLACE "g\\+\\+([^/]*)$" "gcc\\1" C_COMPILER "${C_COMPILER}")
if(C_COMPILER STREQUAL CXX_COMPILER)
  find_program(C_COMPILER NAMES cc REQUIRED)
endif()
separate_arguments(cxxflags UNIX_COMMAND "${CXX_FLAGS} ${LINK_FLAGS}")
# Installed for real, the libraries a library needs are in the linker's
# default folders; from the root, the linker is told where they are.
set(rpath_link "-Wl,-rpath-link,${root}/${lib}")

# find_package, with the root's /usr as the prefix.
run(configure "configuring examples/emulator-host against the root" ${CMAKE_COMMAND} -S ${EXAMPLES_DIR}/emulator-host
  -B ${WORK_DIR}/emulator-host -G ${GENERATOR} -DCMAKE_PREFIX_PATH=${root}/usr -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
  "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINK_FLAGS}")
run(build "building examples/emulator-host with find_package" ${CMAKE_COMMAND} --build ${WORK_DIR}/emulator-host)
run(configure "configuring examples/json-client-c against the root" ${CMAKE_COMMAND} -S ${EXAMPLES_DIR}/json-client-c
  -B ${WORK_DIR}/json-client-c -G ${GENERATOR} -DCMAKE_PREFIX_PATH=${root}/usr -DCMAKE_C_COMPILER=${C_COMPILER}
  "-DCMAKE_C_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINK_FLAGS}")
run(build "building examples/json-client-c with find_package" ${CMAKE_COMMAND} --build ${WORK_DIR}/json-client-c)

# pkg-config: its files name their folders relative to themselves
# (${pcfiledir}), so that from the root's pkgconfig folder they give the
# root's include and library folders.
# The flags, each folder in them normalised (they come as
# <pcfiledir>/../..), in any order, against the ones expected.
function(expect_flags what flags expected)
  set(got "")
  foreach(flag IN LISTS flags)
    if(flag MATCHES "^(-I|-L|-Wl,-rpath,)(/.*)$")
      set(option "${CMAKE_MATCH_1}")
      cmake_path(NORMAL_PATH CMAKE_MATCH_2 OUTPUT_VARIABLE folder)
      string(REGEX REPLACE "/$" "" folder "${folder}")
      set(flag "${option}${folder}")
    endif()
    list(APPEND got "${flag}")
  endforeach()
  separate_arguments(expected UNIX_COMMAND "${expected}")
  list(SORT got)
  list(SORT expected)
  string(REPLACE ";" " " got "${got}")
  string(REPLACE ";" " " expected "${expected}")
  expect_equal("${what} (sorted, folders normalised)" "${got}" "${expected}")
endfunction()
set(pkg_env ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${root_lib}/pkgconfig PKG_CONFIG_LIBDIR=${root_lib}/pkgconfig)
run(pc "pkg-config logininfo-emulator" ${pkg_env} ${PKG_CONFIG} --cflags --libs logininfo-emulator)
string(STRIP "${pc_out}" pc)
set(rpath "")
if(PC_RPATH)
  set(rpath "-Wl,-rpath,${root_lib} ")
endif()
separate_arguments(pc UNIX_COMMAND "${pc}")
expect_flags("pkg-config --cflags --libs logininfo-emulator" "${pc}"
  "-I${root}/usr/include/${INCLUDE_FOLDER} -L${root_lib} ${rpath}-llogininfo-emulator -llogininfo-protocomm -llogininfo-wire -llogininfo-fmbase")
run(build "building examples/emulator-host with pkg-config" ${CXX_COMPILER} -std=c++20 ${cxxflags}
  ${EXAMPLES_DIR}/emulator-host/main.cpp ${pc} ${rpath_link} -ldl -o ${WORK_DIR}/emulator-host/host-pkgconfig)
run(pc "pkg-config logininfo-json" ${pkg_env} ${PKG_CONFIG} --cflags --libs logininfo-json)
string(STRIP "${pc_out}" pc)
separate_arguments(pc UNIX_COMMAND "${pc}")
expect_flags("pkg-config --cflags --libs logininfo-json" "${pc}"
  "-I${root}/usr/include/${INCLUDE_FOLDER} -L${root_lib} ${rpath}-llogininfo-json")
run(build "building examples/json-client-c with pkg-config" ${C_COMPILER} -std=c11 -Wall -Wextra -Werror ${cxxflags}
  ${EXAMPLES_DIR}/json-client-c/main.c "-DEXPECTED_VERSION=\"${VERSION}\"" ${pc} ${rpath_link} -o ${WORK_DIR}/json-client-c/client-pkgconfig)

foreach(host ${WORK_DIR}/emulator-host/emulator_host ${WORK_DIR}/emulator-host/host-pkgconfig)
  foreach(state_file "" ${state})
    run(host "${host} ${state_file}" ${run_env} ${host} ${module} ${state_file})
    if(NOT host_out MATCHES "${emulator_ok}")
      fail("${host} (state \"${state_file}\") answered otherwise:\n${host_out}${host_err}")
    endif()
  endforeach()
endforeach()
foreach(client ${WORK_DIR}/json-client-c/json_client_c ${WORK_DIR}/json-client-c/client-pkgconfig)
  foreach(state_file "" ${state})
    run(client "${client} ${state_file}" ${run_env} ${client} ${state_file})
    if(NOT client_out MATCHES "${json_ok}")
      fail("${client} (state \"${state_file}\") answered otherwise:\n${client_out}${client_err}")
    endif()
  endforeach()
endforeach()
message(STATUS "examples/emulator-host and examples/json-client-c, from the root (find_package, pkg-config): ok")

# The tools find the module of the root beside themselves.
run(tool "logininfo-json --version" ${run_env} ${root}/usr/bin/logininfo-json --version)
expect_equal("logininfo-json --version" "${tool_out}" "logininfo-json ${VERSION}\n")
run(tool "logininfo-sim --version" ${run_env} ${root}/usr/bin/logininfo-sim --version)
expect_equal("logininfo-sim --version" "${tool_out}" "logininfo-sim ${VERSION}\n")
run(tool "logininfo-info --version" ${run_env} ${root}/usr/bin/logininfo-info --version)
expect_equal("logininfo-info --version" "${tool_out}" "logininfo-info ${VERSION}\n")
run(tool "logininfo-sim info" ${run_env} ${root}/usr/bin/logininfo-sim info)
string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" root_re "${root}")
if(NOT tool_out MATCHES "(^|\n)module: ${root_re}/usr/bin/\\.\\./${LIBDIR}/liblogininfo\\.so\n")
  fail("logininfo-sim info did not load the root's module:\n${tool_out}")
endif()
run(tool "logininfo-sim demo --no-hex" ${run_env} ${root}/usr/bin/logininfo-sim demo --no-hex)
if(NOT tool_out MATCHES "\n[0-9]+ passed, 0 failed\n$")
  fail("logininfo-sim demo --no-hex ended otherwise:\n${tool_out}")
endif()
message(STATUS "the tools, from the root: ok")

# The Python package, from the root: it finds the root's liblogininfo-json
# by itself (no LD_LIBRARY_PATH needed for that; the library's own
# dependencies take it).
run(python "the Python session (tests/install/deb-session.py)" ${run_env} PYTHONPATH=${root}/usr/lib/python3/dist-packages
  PYTHONIOENCODING=utf-8 PYTHONDONTWRITEBYTECODE=1 ${PYTHON} ${SOURCE_DIR}/deb-session.py ${root} ${LIBDIR})
string(CONCAT python_ok "logininfo_json ${VERSION} from ${python_dir}\nlibrary: ${lib}/liblogininfo-json.so.${VERSION}\n"
  "favourites: 50001 Lobby, 50003 Café Nocturne, 50004 夜猫子频道, 50006 Retro Games\nok\n")
expect_equal("the Python session" "${python_out}" "${python_ok}")
message(STATUS "the Python package, from the root: ok")
