/*
 * Works out which lines a label shows in its box and draws them with cairo. linesForBox wraps the
 * text through TextLayout, caps the count by numberOfLines and by the box height, and hands the
 * last kept line to truncateLine. drawLines then places each line by the same TextLayout widths,
 * after selectFont has picked a face. The font faces are loaded once, on first use, and shared by
 * every caller.
 */
#include "TextPainter.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include "UIKit/FontFiles.h"

namespace detail {

namespace {

// Faces live for the whole run: cairo keeps them in its own caches.
struct Faces {
    // Stays null when FreeType fails to start; then no face is loaded and both faces below stay
    // null too.
    FT_Library library = nullptr;
    cairo_font_face_t* regular = nullptr;
    cairo_font_face_t* bold = nullptr;

    Faces() {
        if (FT_Init_FreeType(&library) != 0) {
            library = nullptr;
            return;
        }
        // When both faces stay null, selectFont falls back to cairo's own sans face.
        regular = load("NimbusSans-Regular");
        bold = load("NimbusSans-Bold");
        // A missing bold file falls back to the regular face, so bold text still uses the measured
        // outlines.
        if (!bold) bold = regular;
    }

    cairo_font_face_t* load(const std::string& base) {
        std::string path = findFontFile(base);
        if (path.empty()) return nullptr;
        FT_Face face = nullptr;
        if (FT_New_Face(library, path.c_str(), 0, &face) != 0) return nullptr;
        cairo_font_face_t* f = cairo_ft_font_face_create_for_ft_face(face, 0);
        // On failure both the cairo face and the FreeType face are released, and null is returned.
        if (cairo_font_face_status(f) != CAIRO_STATUS_SUCCESS) {
            cairo_font_face_destroy(f);
            FT_Done_Face(face);
            return nullptr;
        }
        return f;
    }
};

Faces& faces() {
    static std::once_flag once;
    static Faces* f = nullptr;
    std::call_once(once, [] { f = new Faces(); });  // never freed: cairo may hold the faces until exit
    return *f;
}

// Widths go through the metrics service's UTF-8 measure, so truncation agrees with layout.
double width(const std::u32string& s, const UIFont& font) {
    return TextLayout::widthOfLine(TextLayout::encodeUTF8(s), font);
}

}  // namespace

void selectFont(cairo_t* cr, const UIFont& font) {
    auto& f = faces();
    cairo_font_face_t* face = font.isBold() ? f.bold : f.regular;
    if (face) {
        cairo_set_font_face(cr, face);
    } else {
        cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL,
                               font.isBold() ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    }
    // Point size maps straight to cairo user units, so the caller's matrix sets the pixel scale.
    cairo_set_font_size(cr, font.pointSize());
    // Unhinted outlines keep the advances the metrics service measured.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
}

std::string truncateLine(const std::string& line, const UIFont& font, double maxWidth, NSLineBreakMode mode,
                         bool forceEllipsis) {
    bool truncates = mode == NSLineBreakByTruncatingHead || mode == NSLineBreakByTruncatingMiddle ||
                     mode == NSLineBreakByTruncatingTail;
    if (!truncates) return line;
    // The small tolerance keeps a line measured at exactly maxWidth from being cut by rounding.
    if (!forceEllipsis && TextLayout::widthOfLine(line, font) <= maxWidth + 1e-9) return line;
    const std::u32string text = TextLayout::decodeUTF8(line);
    const std::u32string ell = TextLayout::decodeUTF8(kEllipsis);
    // When not even the ellipsis fits, the line shows nothing at all.
    if (width(ell, font) > maxWidth) return {};
    // A forced ellipsis on a fitting last line still ends it at the tail.
    if (forceEllipsis && mode != NSLineBreakByTruncatingTail && width(text + ell, font) <= maxWidth)
        return TextLayout::encodeUTF8(text + ell);
    // The search starts from the bare ellipsis and keeps one more character each round, stopping
    // at the first candidate that is too wide.
    std::u32string best = ell;
    switch (mode) {
        case NSLineBreakByTruncatingHead:
            for (std::size_t keep = 1; keep <= text.size(); ++keep) {
                std::u32string candidate = ell + text.substr(text.size() - keep);
                if (width(candidate, font) > maxWidth) break;
                best = candidate;
            }
            break;
        case NSLineBreakByTruncatingMiddle:
            for (std::size_t keep = 1; keep <= text.size(); ++keep) {
                // Odd counts give the extra character to the head, e.g. keep 3 gives 2 head
                // characters and 1 tail character.
                std::size_t head = (keep + 1) / 2, tail = keep / 2;
                std::u32string candidate = text.substr(0, head) + ell + text.substr(text.size() - tail);
                if (width(candidate, font) > maxWidth) break;
                best = candidate;
            }
            break;
        default:
            for (std::size_t keep = 1; keep <= text.size(); ++keep) {
                std::u32string head = text.substr(0, keep);
                while (!head.empty() && head.back() == U' ') head.pop_back();
                std::u32string candidate = head + ell;
                if (width(candidate, font) > maxWidth) break;
                best = candidate;
            }
            break;
    }
    return TextLayout::encodeUTF8(best);
}

std::vector<std::string> linesForBox(const std::string& text, const UIFont& font, CGSize box, long numberOfLines,
                                     NSLineBreakMode mode) {
    if (text.empty()) return {};
    if (numberOfLines == 1) {
        auto all = TextLayout::lines(text, font, 0, 0, mode);
        if (all.empty()) return {};
        // more records that text ran past the first line, so the single line shown ends with an
        // ellipsis even when it fits.
        bool more = all.size() > 1;
        return {truncateLine(all.front(), font, box.width, mode, more)};
    }
    // Wrapping only knows char or word breaks; every other mode wraps by words and truncates
    // afterwards.
    NSLineBreakMode wrap = mode == NSLineBreakByCharWrapping ? NSLineBreakByCharWrapping : NSLineBreakByWordWrapping;
    auto all = TextLayout::lines(text, font, box.width, 0, wrap);
    double lineHeight = font.lineHeight();
    std::size_t limit = all.size();
    if (numberOfLines > 0) limit = std::min(limit, static_cast<std::size_t>(numberOfLines));
    if (lineHeight > 0 && box.height > 0) {
        // The last line needs no leading below it: a box measured for n
        // lines holds n lines.
        double leading = lineHeight - (font.ascender() - font.descender());
        // Example: lineHeight 20 with ascender minus descender 16 gives leading 4, and a 56-point
        // box holds (56+4)/20 = 3 lines. The 0.01 absorbs rounding, and at least one line is
        // always kept.
        auto fit = static_cast<std::size_t>(std::max(1.0, std::floor((box.height + leading) / lineHeight + 0.01)));
        limit = std::min(limit, fit);
    }
    if (limit >= all.size()) return all;
    all.resize(limit);
    // The cut-off last line is forced to end with an ellipsis, since text follows it.
    all.back() = truncateLine(all.back(), font, box.width, mode, true);
    return all;
}

void drawLines(cairo_t* cr, const std::vector<std::string>& lines, CGRect box, const TextStyle& style) {
    if (lines.empty()) return;
    selectFont(cr, style.font);
    double lineHeight = style.font.lineHeight();
    double ascender = style.font.ascender();
    double leading = lineHeight - (ascender - style.font.descender());
    // The block has no leading under its last line, matching the fit rule in linesForBox.
    double blockHeight = lineHeight * static_cast<double>(lines.size()) - leading;
    double top = box.origin.y;
    if (style.centreVertically) top += (box.size.height - blockHeight) / 2;

    auto pass = [&](UIColor color, CGSize offset) {
        cairo_set_source_rgba(cr, color.red(), color.green(), color.blue(), color.alpha());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::string& line = lines[i];
            if (line.empty()) continue;
            double w = TextLayout::widthOfLine(line, style.font);
            double x = box.origin.x;
            if (style.alignment == NSTextAlignmentCenter) x += (box.size.width - w) / 2;
            if (style.alignment == NSTextAlignmentRight) x += box.size.width - w;
            // Each baseline is one ascender below the top of its line.
            double baseline = top + lineHeight * static_cast<double>(i) + ascender;
            cairo_move_to(cr, x + offset.width, baseline + offset.height);
            cairo_show_text(cr, line.c_str());
        }
    };
    // The shadow pass runs first, so the text is painted over its shadow.
    if (style.shadowColor && style.shadowColor->alpha() > 0) pass(*style.shadowColor, style.shadowOffset);
    pass(style.color, {0, 0});
}

}  // namespace detail
