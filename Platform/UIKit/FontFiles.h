#pragma once
// The font files that labels are measured and drawn with, found in one list
// of folders so that metrics and drawing see the same file.
#include <string>

namespace detail {

// The path of the font named `base` (".otf", ".t1" or ".pfb"); empty when none.
std::string findFontFile(const std::string& base);

}  // namespace detail
