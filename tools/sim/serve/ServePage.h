#pragma once

#include <string>

// The page of `logininfo-sim serve`: tools/sim/web/index.html with its
// style sheet and script put inside it, embedded at build time
// (cmake/EmbedPage.cmake). It fetches nothing.
class ServePage {
public:
    static const std::string& html();
};
