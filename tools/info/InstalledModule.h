#pragma once

// Where the tools find liblogininfo.so when no --module is given, from the
// tool's own folder: installed, the module beside the tool's prefix
// (PREFIX/bin/tool finds PREFIX/<libdir>/liblogininfo.so); in the build tree,
// the module built beside the tool; else the name, as the loader finds it.
// Both places are relative: nothing installed names the build tree.

#include <unistd.h>

#include <climits>
#include <string>

inline std::string defaultModulePath() {
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        std::string dir(self, static_cast<std::size_t>(n));
        dir.erase(dir.find_last_of('/') + 1);
        for (const char* place : {LINFO_INSTALLED_MODULE, LINFO_BUILD_TREE_MODULE}) {
            const std::string path = dir + place;
            if (access(path.c_str(), R_OK) == 0) return path;
        }
    }
    return "liblogininfo.so";
}
