#pragma once
// The font files that labels are measured and drawn with, found in one list
// of folders so that metrics and drawing see the same file.
#include <string>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace detail {

// The path of the font named `base` (".otf", ".t1" or ".pfb"); empty when none.
std::string findFontFile(const std::string& base);

// A face of the file read whole into `bytes`, which must outlive the face:
// no descriptor stays open behind it. Null when the file cannot be read or
// is not a font.
FT_Face newFontFace(FT_Library library, const std::string& path, std::string& bytes);

}  // namespace detail
