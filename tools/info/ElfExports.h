#pragma once

#include <string>
#include <vector>

// The names of the functions that a shared library's dynamic symbol table
// defines with global or weak binding and default visibility, sorted.
// Returns false with a reason when the file is not a readable 64-bit ELF file.
bool readElfExportedFunctions(const std::string& path, std::vector<std::string>& out, std::string& error);
