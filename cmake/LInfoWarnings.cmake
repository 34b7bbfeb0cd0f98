# Warnings on for the project's own targets; errors only where the project's
# own presets ask for them (LINFO_WARNINGS_AS_ERRORS), never on a packager's
# plain configure with another compiler's new warnings.
option(LINFO_WARNINGS_AS_ERRORS "Treat warnings as errors (the project's presets turn it on)" OFF)
function(linfo_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
    -Wcast-align -Wunused -Woverloaded-virtual -Wconversion -Wsign-conversion
    -Wdouble-promotion -Wformat=2 $<$<BOOL:${LINFO_WARNINGS_AS_ERRORS}>:-Werror>
    # g++ 12 reports std::string copies as overlapping at -O2 and above
    # (a known false positive of the restrict check in libstdc++ inlines).
    $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>
    # clang checks every access to data a lock guards (the FM_GUARDED_BY
    # annotations of the base library) against the locks held.
    $<$<CXX_COMPILER_ID:Clang>:-Wthread-safety>)
endfunction()

# A shared library or module that must resolve every symbol at link time
# (-Wl,--no-undefined), so that a missing dependency shows in its own build,
# not in the host that loads it. clang's AddressSanitizer leaves its checks
# in a shared library for the executable's runtime to resolve, so under it
# the check is left out.
function(linfo_no_undefined target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND CMAKE_CXX_FLAGS MATCHES "-fsanitize=[^ ]*address")
    return()
  endif()
  target_link_options(${target} PRIVATE -Wl,--no-undefined)
endfunction()
