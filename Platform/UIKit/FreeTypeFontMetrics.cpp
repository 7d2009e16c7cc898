/*
 * Measures text with FreeType faces loaded once at creation: the regular face is required and the
 * bold face is optional. Glyph advances are read lazily in font units, cached per code point, and
 * scaled by point size over units per em.
 */
#include "FreeTypeFontMetrics.h"

#include <memory>
#include <string>
#include <unordered_map>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "TextLayout.h"
#include "UIKit/FontFiles.h"

struct FreeTypeFontMetrics::Face {
    FT_Face face = nullptr;
    double unitsPerEm = 1000;
    double ascender = 0, descender = 0, height = 0;  // font units
    std::unordered_map<char32_t, double> advances;   // font units
};

FreeTypeFontMetrics::FreeTypeFontMetrics() = default;

// Faces are released before the library they were opened from.
FreeTypeFontMetrics::~FreeTypeFontMetrics() {
    for (auto* f : {_regular.get(), _bold.get()})
        if (f && f->face) FT_Done_Face(f->face);
    if (_library) FT_Done_FreeType(static_cast<FT_Library>(_library));
}

std::shared_ptr<FreeTypeFontMetrics> FreeTypeFontMetrics::create() {
    auto m = std::make_shared<FreeTypeFontMetrics>();
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) return nullptr;
    m->_library = lib;
    auto load = [&](const std::string& base) -> std::unique_ptr<Face> {
        std::string path = detail::findFontFile(base);
        if (path.empty()) return nullptr;
        auto f = std::make_unique<Face>();
        if (FT_New_Face(lib, path.c_str(), 0, &f->face) != 0) return nullptr;
        // A zero units-per-em would divide by zero later, so 1000 is used instead.
        f->unitsPerEm = f->face->units_per_EM ? f->face->units_per_EM : 1000;
        f->ascender = f->face->ascender;
        f->descender = f->face->descender;
        f->height = f->face->height;
        return f;
    };
    m->_regular = load("NimbusSans-Regular");
    m->_bold = load("NimbusSans-Bold");
    // Returning nothing here drops m, and its destructor frees the library and the bold face if
    // that loaded.
    if (!m->_regular) return nullptr;
    return m;
}

const FreeTypeFontMetrics::Face& FreeTypeFontMetrics::faceFor(const UIFont& font) const {
    if (font.isBold() && _bold) return *_bold;
    return *_regular;
}

FontMetrics::LineMetrics FreeTypeFontMetrics::lineMetrics(const UIFont& font) const {
    std::lock_guard lock(_mutex);
    const Face& f = faceFor(font);
    double k = font.pointSize() / f.unitsPerEm;
    double asc = f.ascender * k, desc = f.descender * k;
    // Leading is the line height beyond ascender minus descender, never negative. At 10 pt with
    // 1000 units, an ascender of 800, a descender of -200 and a height of 1150 give 8, -2 and 1.5.
    double leading = std::max(0.0, f.height * k - (asc - desc));
    return {asc, desc, leading};
}

CGFloat FreeTypeFontMetrics::widthOfText(std::string_view utf8, const UIFont& font) const {
    std::lock_guard lock(_mutex);
    // The advance cache is filled from this const method, under the mutex.
    Face& f = const_cast<Face&>(faceFor(font));
    double units = 0;
    for (char32_t c : TextLayout::decodeUTF8(utf8)) {
        auto it = f.advances.find(c);
        if (it == f.advances.end()) {
            double adv = 0;
            FT_UInt index = FT_Get_Char_Index(f.face, c);
            // A character with no glyph is measured as '?', except a space.
            if (index == 0 && c != ' ') index = FT_Get_Char_Index(f.face, '?');
            if (FT_Load_Glyph(f.face, index, FT_LOAD_NO_SCALE) == 0) adv = f.face->glyph->advance.x;
            it = f.advances.emplace(c, adv).first;
        }
        units += it->second;
    }
    return units * font.pointSize() / f.unitsPerEm;
}
