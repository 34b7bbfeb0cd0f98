#include "ScenarioSource.h"

#include <utf8.h>

#include <filesystem>
#include <fstream>

#include "ValueText.h"

ScenarioSource::Read ScenarioSource::readLine(std::istream& in, std::string& line, std::size_t maxBytes) {
    line.clear();
    std::streambuf* buf = in.rdbuf();
    if (!in.good() || buf == nullptr) return Read::End;
    using Traits = std::istream::traits_type;
    bool any = false;
    while (true) {
        const Traits::int_type c = buf->sgetc();
        if (Traits::eq_int_type(c, Traits::eof())) {
            in.setstate(std::ios::eofbit);
            return any ? Read::Line : Read::End;
        }
        any = true;
        if (Traits::to_char_type(c) == '\n') {
            buf->sbumpc();
            return Read::Line;
        }
        if (line.size() >= maxBytes) return Read::TooLong;
        line.push_back(Traits::to_char_type(c));
        buf->sbumpc();
    }
}

void ScenarioSource::skipLine(std::istream& in) {
    std::streambuf* buf = in.rdbuf();
    if (!in.good() || buf == nullptr) return;
    using Traits = std::istream::traits_type;
    while (true) {
        const Traits::int_type c = buf->sbumpc();
        if (Traits::eq_int_type(c, Traits::eof())) {
            in.setstate(std::ios::eofbit);
            return;
        }
        if (Traits::to_char_type(c) == '\n') return;
    }
}

std::optional<std::string> ScenarioSource::notText(const std::string& line) {
    const std::size_t nul = line.find('\0');
    const auto invalid = static_cast<std::size_t>(utf8::find_invalid(line.begin(), line.end()) - line.begin());
    if (nul == std::string::npos && invalid == line.size()) return std::nullopt;
    if (nul != std::string::npos && nul <= invalid) return "a NUL byte at column " + std::to_string(nul + 1);
    return "a byte that is not UTF-8 at column " + std::to_string(invalid + 1);
}

std::string ScenarioSource::tooLong(std::size_t maxBytes) {
    return "a line longer than " + ValueText::grouped(maxBytes) + " bytes (--max-line-bytes)";
}

std::optional<std::string> ScenarioSource::problem(const std::string& path, const ScenarioLimits& limits) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec || status.type() == fs::file_type::not_found) return std::nullopt;
    if (status.type() == fs::file_type::directory) return "is a directory, not a scenario file";
    if (status.type() != fs::file_type::regular)
        return "is not a regular file (a device, a pipe or a socket), not a scenario file";
    const uintmax_t size = fs::file_size(path, ec);
    if (!ec && size > limits.maxFileBytes)
        return "is larger than " + ValueText::grouped(limits.maxFileBytes) + " bytes (--max-file-bytes)";
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string line;
    uint64_t read = 0;
    for (std::size_t number = 1;; ++number) {
        const Read r = readLine(in, line, limits.maxLineBytes);
        if (r == Read::End) return std::nullopt;
        if (r == Read::TooLong) return "has " + tooLong(limits.maxLineBytes) + " (line " + std::to_string(number) + ")";
        // The file may have grown since its size was looked at.
        read += line.size() + 1;
        if (read > limits.maxFileBytes + 1)
            return "is larger than " + ValueText::grouped(limits.maxFileBytes) + " bytes (--max-file-bytes)";
        if (std::optional<std::string> why = notText(line))
            return "is not text: line " + std::to_string(number) + " has " + *why;
    }
}
