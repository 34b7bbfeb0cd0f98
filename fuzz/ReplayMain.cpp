// A main for the fuzz targets without libFuzzer: feeds each file named on the
// command line (each regular file of a directory named, in name order) to
// LLVMFuzzerTestOneInput once, as `-runs=0` does with libFuzzer's own main.
// The coverage preset (g++ and gcov) builds the targets with it, so that the
// corpora count towards the coverage report; arguments that start with '-'
// (libFuzzer's options) are ignored.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size);
// Defined by the targets that set something up once.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

bool readFile(const std::filesystem::path& path, std::vector<uint8_t>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
    if (LLVMFuzzerInitialize != nullptr) LLVMFuzzerInitialize(&argc, &argv);
    std::vector<std::filesystem::path> inputs;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.empty() || arg[0] == '-') continue;
        std::error_code ec;
        if (std::filesystem::is_directory(arg, ec)) {
            std::vector<std::filesystem::path> files;
            for (const auto& entry : std::filesystem::directory_iterator(arg, ec)) {
                if (entry.is_regular_file()) files.push_back(entry.path());
            }
            std::sort(files.begin(), files.end());
            inputs.insert(inputs.end(), files.begin(), files.end());
        } else {
            inputs.emplace_back(arg);
        }
        if (ec) {
            std::fprintf(stderr, "cannot read %s: %s\n", arg.c_str(), ec.message().c_str());
            return 2;
        }
    }
    std::vector<uint8_t> data;
    for (const auto& path : inputs) {
        if (!readFile(path, data)) {
            std::fprintf(stderr, "cannot read %s\n", path.c_str());
            return 2;
        }
        // An empty vector's data() may be null; libFuzzer passes a valid pointer.
        static const uint8_t kNone = 0;
        LLVMFuzzerTestOneInput(data.empty() ? &kNone : data.data(), data.size());
    }
    std::printf("replayed %zu inputs\n", inputs.size());
    return 0;
}
