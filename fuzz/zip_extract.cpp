// Zip extraction: whatever the archive holds, nothing is written outside the
// target folder, no link is made, and the size limits hold.
#include <filesystem>

#include "FuzzSupport.h"
#include "Services/Zip/ZipArchive.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kFileLimit = 1 << 20;
constexpr std::uint64_t kTotalLimit = 3 << 20;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpSandbox();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The target sits a few folders down, so an entry that climbs out lands
    // where the check below sees it.
    const fs::path root = fs::path(fuzz::sandbox()) / "zip";
    const fs::path target = root / "a" / "b" / "c" / "tmp";
    const fs::path archive = root / "in.zip";
    std::error_code ec;
    fs::remove_all(root, ec);
    fuzz::writeFile(archive.string(), fuzz::text(data, size));

    ZipArchive zip;
    zip.setMaximumFileSize(kFileLimit);
    zip.setMaximumTotalSize(kTotalLimit);
    if (zip.UnzipOpenFile(archive.string())) {
        (void)zip.UnzipFileTo(target.string(), true);
        zip.UnzipCloseFile();
    }

    std::uint64_t total = 0;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const fs::path& p = it->path();
        if (p == archive) continue;
        const auto status = fs::symlink_status(p);
        fuzz::check(!fs::is_symlink(status), "a link was made");
        const auto relative = p.lexically_relative(target);
        const bool inside = !relative.empty() && *relative.begin() != "..";
        const bool onTheWay = p == root / "a" || p == root / "a" / "b" || p == root / "a" / "b" / "c" || p == target;
        fuzz::check(inside || onTheWay, "something was written outside the target folder");
        if (fs::is_regular_file(status)) {
            const auto fileSize = fs::file_size(p);
            fuzz::check(fileSize <= kFileLimit, "a file over the limit was written");
            total += fileSize;
        }
    }
    fuzz::check(total <= kTotalLimit, "more than the limit was written");
    fs::remove_all(root, ec);
    return 0;
}
