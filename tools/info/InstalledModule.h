#pragma once

// Where the tools find liblogininfo.so when no --module is given: installed,
// the module beside the tool's prefix (PREFIX/bin/tool finds
// PREFIX/<libdir>/liblogininfo.so); in the build tree, the module just built.

#include <unistd.h>

#include <climits>
#include <string>

inline std::string defaultModulePath() {
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        std::string dir(self, static_cast<std::size_t>(n));
        dir.erase(dir.find_last_of('/') + 1);
        const std::string installed = dir + LINFO_INSTALLED_MODULE;
        if (access(installed.c_str(), R_OK) == 0) return installed;
    }
    return LINFO_MODULE_PATH;
}
