# The API reference of the installed headers, built with Doxygen, and the
# documents installed with it (component doc).
#
#   api-docs   (a target, when doxygen is found) writes
#              <build>/docs/api/html; any warning fails it
#   docs.api   (a test) builds the reference into <build>/docs/api-check
#              and fails on any warning, printing them
#
# LINFO_BUILD_API_DOCS=ON builds the reference with the rest (it needs
# doxygen). cmake --install copies the reference into
# share/doc/logininfo/api/ when it has been built (by that option or by
# `cmake --build --target api-docs`), and installs without it otherwise.
option(LINFO_BUILD_API_DOCS "Build the API reference (Doxygen) with the libraries" OFF)

find_program(LINFO_DOXYGEN doxygen)
if(LINFO_BUILD_API_DOCS AND NOT LINFO_DOXYGEN)
  message(FATAL_ERROR "LINFO_BUILD_API_DOCS is ON, but doxygen was not found (Debian: apt-get install doxygen)")
endif()

set(LINFO_API_DOCS_DIR ${PROJECT_BINARY_DIR}/docs/api)

if(LINFO_DOXYGEN)
  # The same folders the install copies headers from, the generated one
  # (logininfo/Tables.h, logininfo/Version.h) from the build tree. The
  # installed message declarations (protocol/LInfo*Messages.h) are left out:
  # what each message and field means is in their .doc() texts, from which
  # tools/wireref writes docs/wire.md, their reference; Doxygen comments
  # would say it a second time, and drift.
  set(linfo_api_header_dirs
      ${PROJECT_SOURCE_DIR}/platform/protocomm/include
      ${PROJECT_SOURCE_DIR}/platform/fmbase/include
      ${PROJECT_SOURCE_DIR}/platform/fmutility/include
      ${PROJECT_SOURCE_DIR}/packages/login/logininfo/wire/include
      ${PROJECT_SOURCE_DIR}/packages/login/logininfo/include
      ${PROJECT_BINARY_DIR}/packages/login/logininfo/generated/include)
  # The emulator's and the JSON client's, when they are built (and so
  # installed).
  if(TARGET logininfo-emulator)
    list(APPEND linfo_api_header_dirs ${PROJECT_SOURCE_DIR}/packages/login/logininfo-emulator/include)
  endif()
  if(TARGET logininfo-json)
    list(APPEND linfo_api_header_dirs ${PROJECT_SOURCE_DIR}/packages/login/logininfo-json/include)
  endif()
  list(JOIN linfo_api_header_dirs " \\\n                         " LINFO_API_DOCS_INPUT)
  # The guides' pages are named after their files alone (md_architecture).
  list(JOIN linfo_api_header_dirs " \\\n                         " LINFO_API_DOCS_STRIP)
  string(APPEND LINFO_API_DOCS_STRIP " \\\n                         ${PROJECT_SOURCE_DIR}/docs")
  list(JOIN linfo_api_header_dirs " \\\n                         " LINFO_API_DOCS_INCLUDE_PATH)
  set(LINFO_API_DOCS_MAINPAGE ${PROJECT_SOURCE_DIR}/docs/api-mainpage.md)
  # The guides are pages of the reference too, so that the main page links
  # them in the build tree and in the installed one alike.
  set(linfo_api_guide_names host-guide sim json-client installing testing benchmarks budgets architecture tables)
  set(linfo_api_guides ${linfo_api_guide_names})
  list(TRANSFORM linfo_api_guides PREPEND "${PROJECT_SOURCE_DIR}/docs/")
  list(TRANSFORM linfo_api_guides APPEND ".md")
  list(JOIN linfo_api_guides " \\\n                         " LINFO_API_DOCS_GUIDES)
  # Doxygen reads the guides through scripts/doxygen-md-filter.py, which
  # turns their GitHub anchors into labels of its own.
  list(JOIN linfo_api_guide_names "," linfo_api_guide_names)
  set(LINFO_API_DOCS_MD_FILTER ${PROJECT_BINARY_DIR}/docs/md-filter.sh)
  file(WRITE ${LINFO_API_DOCS_MD_FILTER}
    "#!/bin/sh\nexec /usr/bin/python3 ${PROJECT_SOURCE_DIR}/scripts/doxygen-md-filter.py --guides ${linfo_api_guide_names} \"$@\"\n")
  file(CHMOD ${LINFO_API_DOCS_MD_FILTER} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
  configure_file(${PROJECT_SOURCE_DIR}/docs/Doxyfile.in ${LINFO_API_DOCS_DIR}/Doxyfile @ONLY)
  # The test writes a reference of its own, so that it never changes the one
  # an install running beside it copies.
  set(linfo_api_docs_dir ${LINFO_API_DOCS_DIR})
  set(LINFO_API_DOCS_DIR ${PROJECT_BINARY_DIR}/docs/api-check)
  configure_file(${PROJECT_SOURCE_DIR}/docs/Doxyfile.in ${LINFO_API_DOCS_DIR}/Doxyfile @ONLY)
  set(LINFO_API_DOCS_DIR ${linfo_api_docs_dir})

  set(linfo_api_all "")
  if(LINFO_BUILD_API_DOCS)
    set(linfo_api_all ALL)
  endif()
  # Every header the reference covers, for the check that each is described;
  # the generated ones are known by name, as they may not exist yet.
  set(linfo_api_headers "")
  foreach(dir IN LISTS linfo_api_header_dirs)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.h)
    list(APPEND linfo_api_headers ${found})
  endforeach()
  set(linfo_generated ${PROJECT_BINARY_DIR}/packages/login/logininfo/generated/include/logininfo)
  list(REMOVE_ITEM linfo_api_headers ${linfo_generated}/Tables.h ${linfo_generated}/Version.h)
  list(APPEND linfo_api_headers ${linfo_generated}/Tables.h ${linfo_generated}/Version.h)
  list(JOIN linfo_api_headers "|" linfo_api_headers)
  set(linfo_run_doxygen ${CMAKE_COMMAND} -DDOXYGEN=${LINFO_DOXYGEN} -DHEADERS=${linfo_api_headers})
  set(linfo_run_doxygen_script -P ${PROJECT_SOURCE_DIR}/cmake/RunDoxygen.cmake)
  add_custom_target(api-docs ${linfo_api_all}
    COMMAND ${linfo_run_doxygen} -DDOXYFILE=${LINFO_API_DOCS_DIR}/Doxyfile -DOUTPUT=${LINFO_API_DOCS_DIR}/html
            ${linfo_run_doxygen_script}
    WORKING_DIRECTORY ${LINFO_API_DOCS_DIR}
    COMMENT "Building the API reference in ${LINFO_API_DOCS_DIR}/html"
    VERBATIM)
  # logininfo/Tables.h is generated with the headers' target.
  add_dependencies(api-docs logininfo_headers)

  if(LINFO_BUILD_TESTS)
    add_test(NAME docs.api
      COMMAND ${linfo_run_doxygen} -DDOXYFILE=${PROJECT_BINARY_DIR}/docs/api-check/Doxyfile
              -DOUTPUT=${PROJECT_BINARY_DIR}/docs/api-check/html ${linfo_run_doxygen_script}
      WORKING_DIRECTORY ${PROJECT_BINARY_DIR}/docs/api-check)
  endif()
elseif(LINFO_BUILD_TESTS)
  # Without doxygen the test says so and is counted as skipped, not passed.
  add_test(NAME docs.api COMMAND ${CMAKE_COMMAND} -E echo
    "doxygen is absent: the API reference is not checked (scripts/install-deps.sh installs it)")
  set_tests_properties(docs.api PROPERTIES SKIP_REGULAR_EXPRESSION "doxygen is absent")
endif()

# The reference, when built; the README, the guides, the licence and the
# changes always.
install(DIRECTORY ${LINFO_API_DOCS_DIR}/html/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/api OPTIONAL COMPONENT doc)
file(GLOB linfo_guides CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.md)
list(REMOVE_ITEM linfo_guides ${PROJECT_SOURCE_DIR}/docs/api-mainpage.md)
# The README links the guides in docs/ and its picture in tools/sim/; the
# installed copy, beside the guides and the picture, links them there.
file(READ ${PROJECT_SOURCE_DIR}/README.md linfo_readme)
string(REPLACE "](docs/" "](" linfo_readme "${linfo_readme}")
string(REPLACE "](tools/sim/demo-session.svg)" "](demo-session.svg)" linfo_readme "${linfo_readme}")
file(WRITE ${PROJECT_BINARY_DIR}/docs/README.md "${linfo_readme}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/README.md)
install(FILES ${linfo_guides} ${PROJECT_BINARY_DIR}/docs/README.md tools/sim/demo-session.svg LICENSE CHANGELOG.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT doc)
# The examples, as a host or client author starts from them: the README's
# host, a host's test against the emulator, a C, a Python and a Node client.
install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples COMPONENT doc
  PATTERN node_modules EXCLUDE PATTERN __pycache__ EXCLUDE)
