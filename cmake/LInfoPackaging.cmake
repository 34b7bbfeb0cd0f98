# Debian packages of the installation, made by CPack's DEB generator, one
# package an install component:
#
#   component    package                  holds
#   runtime      liblogininfo<major>      the module liblogininfo.so, the platform libraries, the emulator and
#                                         the JSON client (liblogininfo-*.so.<major>)
#   development  liblogininfo-dev         the headers, the link-time names (liblogininfo-*.so), the CMake package,
#                                         the pkg-config files and share/logininfo/ (the table template, its
#                                         reference page and the demo account's state file)
#   tools        logininfo-tools          logininfo-sim, logininfo-info, logininfo-json and their manual pages
#   python       python3-logininfo-json   the Python package logininfo_json in /usr/lib/python3/dist-packages
#   doc          logininfo-doc            the guides, the examples, the licence, the changes and (built with
#                                         LINFO_BUILD_API_DOCS, as the deb preset does) the API reference
#
# The module carries its table template built in and the emulator its demo
# account, so nothing under share/logininfo/ is read at run time: it is a
# host developer's material and goes with the headers (which also keeps the
# versioned library package free of files a later one would clash on).
#
# The packages install under /usr (CPACK_PACKAGING_INSTALL_PREFIX) whatever
# the build's own prefix is. The configure preset deb sets that prefix to
# /usr as well, so that GNUInstallDirs picks Debian's multiarch library
# folder and everything computed from the prefix at configure time (the
# tools' and the Python package's relative paths to the libraries) agrees;
# it also leaves out the run paths (the libraries are in the loader's path)
# and the pkg-config run path. `cpack --preset deb` makes the packages.

set(LINFO_DEB_MAINTAINER "logininfo maintainers <maintainers@logininfo.invalid>" CACHE STRING
  "The Maintainer field of the Debian packages")
set(LINFO_DEB_RELEASE 1 CACHE STRING "The Debian revision of the packages (their version is <project version>-<this>)")
set(LINFO_DEB_COPYRIGHT "2026-2027 the logininfo developers" CACHE STRING "The copyright holder named in the packages' copyright file")

set(LINFO_DEB_VERSION ${PROJECT_VERSION}-${LINFO_DEB_RELEASE})
set(LINFO_DEB_RUNTIME liblogininfo${PROJECT_VERSION_MAJOR})
set(LINFO_DEB_DEVELOPMENT liblogininfo-dev)
set(LINFO_DEB_TOOLS logininfo-tools)
set(LINFO_DEB_PYTHON python3-logininfo-json)
set(LINFO_DEB_DOC logininfo-doc)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

# ---- manual pages of the tools, made at build time by help2man from each
# tool's --help and --version, compressed as Debian wants them (gzip -9n: no
# name or time stamp inside). help2man runs the tool through a wrapper that
# shows it as installed: called by its own name, and with the installed
# module as the default of --module rather than the one of this build tree.
find_program(LINFO_HELP2MAN help2man)
find_program(LINFO_GZIP gzip REQUIRED)
find_program(LINFO_BASH bash)
set(LINFO_MAN_PAGES_DEFAULT OFF)
if(LINFO_HELP2MAN AND LINFO_BASH AND NOT CMAKE_CROSSCOMPILING)
  set(LINFO_MAN_PAGES_DEFAULT ON)
endif()
option(LINFO_MAN_PAGES "Make and install the tools' manual pages (needs help2man)" ${LINFO_MAN_PAGES_DEFAULT})
set(LINFO_MAN_TOOLS
  "logininfo-sim|the login-info module against an emulated back end"
  "logininfo-info|list what the login-info module offers a host"
  "logininfo-json-bridge|drive the login-info module with JSON objects, one a line")
set(LINFO_MAN_OUTPUTS "")
if(LINFO_MAN_PAGES)
  set(man_dir ${PROJECT_BINARY_DIR}/man)
  string(REGEX REPLACE "([][+.*()^$?|\\{}])" "\\\\\\1" linfo_build_dir_re "${PROJECT_BINARY_DIR}")
  foreach(entry IN LISTS LINFO_MAN_TOOLS)
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 target)
    list(GET entry 1 summary)
    if(NOT TARGET ${target})
      continue()
    endif()
    get_target_property(name ${target} OUTPUT_NAME)
    if(NOT name)
      set(name ${target})
    endif()
    # The module of this build tree, however the tool names it (by its
    # path, or from the tool's own folder), becomes the installed one.
    file(GENERATE OUTPUT ${man_dir}/wrapper/${name}
      CONTENT "#!${LINFO_BASH}\nset -o pipefail\n(exec -a ${name} $<TARGET_FILE:${target}> \"$@\") | sed -E -e 's|${linfo_build_dir_re}/[^] ]*$<TARGET_FILE_NAME:logininfo>|${CPACK_PACKAGING_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/$<TARGET_FILE_NAME:logininfo>|g'\n"
      FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
    add_custom_command(OUTPUT ${man_dir}/${name}.1.gz
      COMMAND ${LINFO_HELP2MAN} --no-info --section=1 "--name=${summary}" --output=${man_dir}/${name}.1
              ${man_dir}/wrapper/${name}
      COMMAND ${LINFO_GZIP} -9nf ${man_dir}/${name}.1
      DEPENDS ${target} logininfo ${man_dir}/wrapper/${name}
      COMMENT "Writing the manual page of ${name}"
      VERBATIM)
    list(APPEND LINFO_MAN_OUTPUTS ${man_dir}/${name}.1.gz)
  endforeach()
  add_custom_target(linfo_man_pages ALL DEPENDS ${LINFO_MAN_OUTPUTS})
  install(FILES ${LINFO_MAN_OUTPUTS} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)
elseif(TARGET logininfo-sim)
  message(STATUS "The tools' manual pages are not made (LINFO_MAN_PAGES is off; help2man: ${LINFO_HELP2MAN})")
endif()

# ---- the files every Debian package carries in /usr/share/doc/<package>/:
# the copyright (machine-readable; an Apache-2.0 LICENSE is named by the
# system's copy of the text, as Debian asks, any other is copied whole) and a
# changelog of the package. Installed only into the packages (EXCLUDE_FROM_ALL:
# `cmake --install` leaves them out).
set(deb_dir ${PROJECT_BINARY_DIR}/debian)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license_text)
string(CONCAT copyright
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: ${PROJECT_NAME}\n\n"
  "Files: *\n"
  "Copyright: ${LINFO_DEB_COPYRIGHT}\n")
if(license_text MATCHES "^[ \n]*Apache License[ \n]+Version 2\\.0,")
  string(APPEND copyright "License: Apache-2.0\n"
    " On Debian systems, the full text of the Apache License, Version 2.0 can be\n"
    " found in the file `/usr/share/common-licenses/Apache-2.0'.\n")
else()
  string(REGEX REPLACE "\n[ \t]*\n" "\n.\n" license_body "${license_text}")
  string(REGEX REPLACE "\n" "\n " license_body "${license_body}")
  string(APPEND copyright "License: other\n ${license_body}\n")
endif()
file(WRITE ${deb_dir}/copyright "${copyright}")
# The changelog's date: SOURCE_DATE_EPOCH when set (a reproducible build),
# otherwise the time of configuring.
string(TIMESTAMP changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE ${deb_dir}/changelog
  "${PROJECT_NAME} (${LINFO_DEB_VERSION}) unstable; urgency=medium\n\n"
  "  * Packages of release ${PROJECT_VERSION}, built with CPack.\n\n"
  " -- ${LINFO_DEB_MAINTAINER}  ${changelog_date}\n")
execute_process(COMMAND ${LINFO_GZIP} -9n -c ${deb_dir}/changelog OUTPUT_FILE ${deb_dir}/changelog.Debian.gz
  RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "gzip of the Debian changelog failed: ${rc}")
endif()
# The runtime package asks dpkg to refresh the loader's cache once it is in
# place (the ldconfig trigger).
file(WRITE ${deb_dir}/triggers "activate-noawait ldconfig\n")
# The module is a loadable module without a soname on purpose (hosts dlopen
# it by path, nothing links it), in the public library folder where the
# tools, the JSON client and the pkg-config file find it; lintian's rule
# that a shared object there has a soname is overridden for it alone.
string(REGEX REPLACE "^/" "" deb_libdir "${CPACK_PACKAGING_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}")
file(WRITE ${deb_dir}/lintian-overrides
  "# liblogininfo.so is a module loaded with dlopen by path and never linked: it has no soname on purpose.\n"
  "${LINFO_DEB_RUNTIME}: sharedobject-in-library-directory-missing-soname "
  "[${deb_libdir}/liblogininfo.so]\n")

set(LINFO_DEB_COMPONENTS runtime development)
if(TARGET logininfo-sim OR TARGET logininfo-info OR TARGET logininfo-json-bridge)
  list(APPEND LINFO_DEB_COMPONENTS tools)
endif()
if(TARGET logininfo-json)
  list(APPEND LINFO_DEB_COMPONENTS python)
endif()
list(APPEND LINFO_DEB_COMPONENTS doc)
foreach(component IN LISTS LINFO_DEB_COMPONENTS)
  string(TOUPPER ${component} upper)
  set(package ${LINFO_DEB_${upper}})
  set(CPACK_DEBIAN_${upper}_PACKAGE_NAME ${package})
  install(FILES ${deb_dir}/copyright ${deb_dir}/changelog.Debian.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()
install(FILES ${deb_dir}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
  RENAME ${LINFO_DEB_RUNTIME} COMPONENT runtime EXCLUDE_FROM_ALL)

# ---- CPack
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR ${LINFO_DEB_COPYRIGHT})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${LINFO_DEB_COMPONENTS})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${LINFO_DEB_RELEASE})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${LINFO_DEB_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# Depends from what the ELF files link (dpkg-shlibdeps), and a shlibs file
# for the libraries, by which another package's dpkg-shlibdeps depends on
# this very version: before 1.0 a minor release may change the interface.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY "=")
# dpkg-shlibdeps runs in each component's staging folder; the libraries the
# tools link live in the runtime component's, beside it. They belong to this
# very set of packages, which the Depends below name.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
  ../runtime${CPACK_PACKAGING_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR})

set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${deb_dir}/triggers)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "login-info protocol module and its libraries
The login-info module is the protocol module of a desktop voice and chat
client that logs a user in and keeps the account's tables (channel lists,
favourites, guilds) up to date; a host loads liblogininfo.so with dlopen.
This package holds the module, the platform libraries it and its hosts link
(protocomm, fmbase, fmutility, wire), the emulated back end a host's tests
run against (liblogininfo-emulator) and the JSON client, a C interface that
drives the module with JSON objects (liblogininfo-json).")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "${LINFO_DEB_RUNTIME} (= ${LINFO_DEB_VERSION})")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION "login-info protocol module - development files
The login-info module is the protocol module of a desktop voice and chat
client; a host loads it with dlopen.
This package holds what a host is built with: the C++20 headers (in
/usr/include/logininfo-${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}), the link-time names of the libraries, the CMake
package (find_package(logininfo)), the pkg-config files logininfo,
logininfo-emulator and logininfo-json, the account's table template with
its reference page, and the demo account's state for a host's tests.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "${LINFO_DEB_RUNTIME} (= ${LINFO_DEB_VERSION})")
set(CPACK_COMPONENT_TOOLS_DESCRIPTION "login-info protocol module - tools
The login-info module is the protocol module of a desktop voice and chat
client; a host loads it with dlopen.
This package holds logininfo-sim, the reference host that plays sessions
and scenarios against the emulated back end and serves a page to drive the
module from a browser; logininfo-info, which lists what the module offers a
host; and logininfo-json, which drives the module with JSON objects, one a
line on standard input and output.")

set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "${LINFO_DEB_RUNTIME} (= ${LINFO_DEB_VERSION}), python3")
set(CPACK_COMPONENT_PYTHON_DESCRIPTION "login-info protocol module - Python 3 client
The login-info module is the protocol module of a desktop voice and chat
client; a host loads it with dlopen.
This package holds logininfo_json, a Python 3 package that drives the
module with JSON objects through the JSON client library (ctypes).")

set(CPACK_DEBIAN_DOC_PACKAGE_SECTION doc)
set(CPACK_DEBIAN_DOC_PACKAGE_ARCHITECTURE all)
set(CPACK_COMPONENT_DOC_DESCRIPTION "login-info protocol module - documentation and examples
The login-info module is the protocol module of a desktop voice and chat
client; a host loads it with dlopen.
This package holds, in /usr/share/doc/logininfo, the guides, the API
reference of the installed headers (HTML), the examples (a host, a host's
test against the emulated back end, and C, Python and Node clients of the
JSON client), the licence and the list of changes.")

include(CPack)
