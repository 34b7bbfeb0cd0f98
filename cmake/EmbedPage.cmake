# Writes OUTPUT, a C++ source defining SYMBOL: the page INDEX with the style
# sheet CSS and the script JS put in place of the tags that load them
# (<link rel="stylesheet" href="page.css"> and <script src="page.js"></script>),
# so that the page needs nothing else and still opens from the source tree.
file(READ ${INDEX} page)
file(READ ${CSS} css)
file(READ ${JS} js)
set(link "<link rel=\"stylesheet\" href=\"page.css\">")
set(script "<script src=\"page.js\"></script>")
string(FIND "${page}" "${link}" at_link)
string(FIND "${page}" "${script}" at_script)
if(at_link EQUAL -1 OR at_script EQUAL -1)
  message(FATAL_ERROR "${INDEX} must load page.css and page.js with the tags ${link} and ${script}")
endif()
string(REPLACE "${link}" "<style>\n${css}</style>" page "${page}")
string(REPLACE "${script}" "<script>\n${js}</script>" page "${page}")
set(INPUT ${OUTPUT}.html)
file(WRITE ${INPUT} "${page}")
include(${CMAKE_CURRENT_LIST_DIR}/EmbedFile.cmake)
