/*
 * Loads a whole shared library into memory and walks its ELF section headers to the first dynamic
 * symbol table, collecting the names of the functions it offers to other modules. Structures are
 * copied out of the image through one bounds-checked helper. Names are appended to the caller's
 * vector, and the whole vector is then sorted, earlier contents included.
 */
#include "ElfExports.h"

#include <elf.h>

#include <algorithm>
#include <cstring>
#include <fstream>

namespace {

// Copies a T out of the file image at `offset`; false when it does not fit.
template <class T>
bool readAt(const std::string& image, std::size_t offset, T& out) {
    // The size is compared by subtraction because offset + sizeof(T) could wrap; the first test
    // keeps the subtraction from going below zero. With a 100-byte image and a 24-byte symbol,
    // offset 76 fits and 77 does not.
    if (offset > image.size() || sizeof(T) > image.size() - offset) return false;
    std::memcpy(&out, image.data() + offset, sizeof(T));
    return true;
}

}  // namespace

bool readElfExportedFunctions(const std::string& path, std::vector<std::string>& out, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot open " + path;
        return false;
    }
    file.seekg(0, std::ios::end);
    std::streamoff length = file.tellg();
    if (length < 0) {
        error = "cannot read " + path;
        return false;
    }
    std::string image(static_cast<std::size_t>(length), '\0');
    file.seekg(0, std::ios::beg);
    file.read(image.data(), length);

    Elf64_Ehdr header;
    if (!readAt(image, 0, header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64) {
        error = path + " is not a 64-bit ELF file";
        return false;
    }
    for (std::size_t i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr section;
        if (!readAt(image, header.e_shoff + i * sizeof(Elf64_Shdr), section)) break;
        // The entry size must match because the symbol loop steps by sizeof(Elf64_Sym).
        if (section.sh_type != SHT_DYNSYM || section.sh_entsize != sizeof(Elf64_Sym)) continue;
        Elf64_Shdr strings;
        // For a symbol table, sh_link is the index of the section that holds its names.
        if (!readAt(image, header.e_shoff + section.sh_link * sizeof(Elf64_Shdr), strings)) break;
        std::size_t count = section.sh_size / sizeof(Elf64_Sym);
        for (std::size_t s = 0; s < count; ++s) {
            Elf64_Sym sym;
            if (!readAt(image, section.sh_offset + s * sizeof(Elf64_Sym), sym)) break;
            unsigned bind = ELF64_ST_BIND(sym.st_info);
            // An undefined symbol is an import, which the library needs rather than offers.
            if (ELF64_ST_TYPE(sym.st_info) != STT_FUNC || sym.st_shndx == SHN_UNDEF) continue;
            if (bind != STB_GLOBAL && bind != STB_WEAK) continue;
            if (ELF64_ST_VISIBILITY(sym.st_other) != STV_DEFAULT) continue;
            std::size_t at = strings.sh_offset + sym.st_name;
            if (at >= image.size()) continue;
            std::size_t end = image.find('\0', at);
            if (end == std::string::npos) continue;
            out.push_back(image.substr(at, end - at));
        }
        std::sort(out.begin(), out.end());
        return true;
    }
    error = path + " has no dynamic symbol table";
    return false;
}
