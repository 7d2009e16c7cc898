/*
 * Finds a font file by base name in a fixed list of folders, with the environment's folder first.
 */
#include "UIKit/FontFiles.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace detail {

std::string findFontFile(const std::string& base) {
    std::vector<std::string> dirs;
    if (const char* env = std::getenv("PLOVIX_FONT_DIR")) dirs.emplace_back(env);
    dirs.emplace_back("/usr/share/fonts/opentype/urw-base35");
    dirs.emplace_back("/usr/share/fonts/type1/urw-base35");
    dirs.emplace_back("/usr/share/fonts/X11/Type1");
    // Folders are tried in order, and within each folder the extensions are tried in order; the
    // first file that exists wins, and an error counts as absent.
    for (const auto& dir : dirs)
        for (const char* ext : {".otf", ".t1", ".pfb"}) {
            auto p = std::filesystem::path(dir) / (base + ext);
            std::error_code ec;
            if (std::filesystem::exists(p, ec)) return p.string();
        }
    return {};
}

}  // namespace detail
