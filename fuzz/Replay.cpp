// fuzz_replay: runs one fuzz target, built without the fuzzer, over saved
// inputs. The test build compiles every target into it, so a change that
// breaks a target fails there, and the seeds and the inputs of past findings
// are replayed as a test.
//   fuzz_replay <target> <file or folder>...   (a missing folder is skipped)
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// Every target's entry points, renamed per target by the build.
#define FUZZ_TARGET(name)                                                      \
    extern "C" int fuzzOne_##name(const std::uint8_t* data, std::size_t size); \
    extern "C" __attribute__((weak)) int fuzzInit_##name(int* argc, char*** argv);
#include "FuzzTargets.inc"
#undef FUZZ_TARGET

namespace {

struct Target {
    const char* name;
    int (*one)(const std::uint8_t*, std::size_t);
    int (*init)(int*, char***);
};

const Target kTargets[] = {
#define FUZZ_TARGET(name) {#name, fuzzOne_##name, fuzzInit_##name},
#include "FuzzTargets.inc"
#undef FUZZ_TARGET
};

std::vector<fs::path> inputsIn(const fs::path& path) {
    std::error_code ec;
    if (fs::is_regular_file(path, ec)) return {path};
    std::vector<fs::path> files;
    for (auto it = fs::directory_iterator(path, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file(ec)) files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: fuzz_replay <target> <file or folder>...\n");
        return 2;
    }
    const auto target = std::find_if(std::begin(kTargets), std::end(kTargets),
                                     [&](const Target& t) { return std::strcmp(t.name, argv[1]) == 0; });
    if (target == std::end(kTargets)) {
        std::fprintf(stderr, "fuzz_replay: no target %s\n", argv[1]);
        return 2;
    }
    if (target->init) target->init(&argc, &argv);
    std::size_t count = 0;
    for (int i = 2; i < argc; ++i) {
        for (const auto& file : inputsIn(argv[i])) {
            std::ifstream in(file, std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (!in.good() && !in.eof()) {
                std::fprintf(stderr, "fuzz_replay: cannot read %s\n", file.c_str());
                return 1;
            }
            // A buffer of the input's exact size, so that reading past it is caught.
            auto data = std::make_unique<std::uint8_t[]>(bytes.size());
            std::memcpy(data.get(), bytes.data(), bytes.size());
            target->one(data.get(), bytes.size());
            ++count;
        }
    }
    std::printf("fuzz_replay: %s ran %zu inputs\n", target->name, count);
    return 0;
}
