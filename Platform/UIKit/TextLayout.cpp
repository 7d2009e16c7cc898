/*
 * Converts between UTF-8 and UTF-32 and splits text into display lines by measured width. lines
 * decodes once, cuts at each newline, and hands each paragraph to wrapParagraph. That function
 * grows a line token by token and measures it through FontMetrics after re-encoding, trimming
 * trailing spaces before each measure so they never force a break. Results come back as UTF-8
 * strings, one per line, cut to maxLines at the end.
 */
#include "TextLayout.h"

#include <cmath>

#include "FontMetrics.h"

namespace TextLayout {

std::u32string decodeUTF8(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        // The lead byte sets the continuation count: 0xxxxxxx 0, 110xxxxx 1, 1110xxxx 2, 11110xxx
        // 3, and a stray continuation byte or 0xF8 and above gives -1. For example 0xE2 >> 4 is
        // 14, so two more bytes follow.
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (extra < 0) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // Keeps only the payload bits of the lead byte; each continuation byte then shifts in six
        // more.
        char32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            // A sequence cut off by the end of the input counts as invalid.
            if (i + k >= s.size()) {
                ok = false;
                break;
            }
            auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (!ok) {
            // Only the lead byte is replaced and skipped, and the bytes after it are decoded
            // afresh, so one bad sequence can yield several U+FFFD.
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += extra + 1;
    }
    return out;
}

std::string encodeUTF8(std::u32string_view text) {
    std::string out;
    for (char32_t c : text) {
        // The value's range picks the byte count: below 0x80 one byte, below 0x800 two, below
        // 0x10000 three, otherwise four. For example U+00E9 gives 0xC0|0x03 = 0xC3 and then
        // 0x80|0x29 = 0xA9.
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

double widthOfLine(std::string_view line, const UIFont& font) { return FontMetrics::shared()->widthOfText(line, font); }

namespace {
// Trailing spaces do not count toward width, so a word's following spaces never push it onto the
// next line.
std::u32string trimRight(std::u32string s) {
    while (!s.empty() && s.back() == U' ') s.pop_back();
    return s;
}

// Measurement takes UTF-8, so every check re-encodes the candidate.
double w(const std::u32string& s, const UIFont& font) { return widthOfLine(encodeUTF8(s), font); }

void wrapParagraph(const std::u32string& para, const UIFont& font, double maxWidth, bool byChar,
                   std::vector<std::string>& out) {
    // An empty paragraph, as between two consecutive newlines, still yields one blank line.
    if (para.empty()) {
        out.emplace_back();
        return;
    }
    std::u32string line;
    std::size_t i = 0;
    while (i < para.size()) {
        // Next token: a word with its following spaces, or one character.
        std::size_t j = i;
        if (byChar) {
            j = i + 1;
        } else {
            while (j < para.size() && para[j] != U' ') ++j;
            while (j < para.size() && para[j] == U' ') ++j;
        }
        std::u32string token = para.substr(i, j - i);
        std::u32string candidate = line + token;
        // The first token on an empty line is always taken, however wide, so the loop always
        // advances, and an oversized token is split just below. The 1e-9 slack keeps a line that
        // fits exactly from breaking on rounding.
        if (line.empty() || w(trimRight(candidate), font) <= maxWidth + 1e-9) {
            line = candidate;
            i = j;
            // A single word wider than the line breaks between characters.
            if (w(trimRight(line), font) > maxWidth + 1e-9) {
                std::u32string word = trimRight(line);
                line.clear();
                std::u32string piece;
                for (char32_t c : word) {
                    // A single character wider than maxWidth still forms its own piece, because an
                    // empty piece always takes c.
                    if (!piece.empty() && w(piece + c, font) > maxWidth + 1e-9) {
                        out.push_back(encodeUTF8(piece));
                        piece.clear();
                    }
                    piece += c;
                }
                line = piece;
            }
        } else {
            // The token did not fit, so the current line is closed and the same token is tried
            // again on an empty line, since i was not advanced.
            out.push_back(encodeUTF8(trimRight(line)));
            line.clear();
        }
    }
    // The last open line is emitted even when empty.
    out.push_back(encodeUTF8(trimRight(line)));
}
}  // namespace

std::vector<std::string> lines(std::string_view text, const UIFont& font, double maxWidth, int maxLines,
                               NSLineBreakMode mode) {
    std::vector<std::string> out;
    std::u32string all = decodeUTF8(text);
    // A zero, negative, NaN or infinite width turns wrapping off, and each paragraph becomes one
    // line as it is.
    bool unlimited = !(maxWidth > 0) || std::isinf(maxWidth);
    std::size_t start = 0;
    while (true) {
        std::size_t nl = all.find(U'\n', start);
        // With no further newline, the rest of the text is the last paragraph, so a trailing
        // newline yields a final empty paragraph.
        std::u32string para = all.substr(start, nl == std::u32string::npos ? std::u32string::npos : nl - start);
        // Only NSLineBreakByCharWrapping changes the breaking; every other mode wraps between
        // words here.
        if (unlimited)
            out.push_back(encodeUTF8(para));
        else
            wrapParagraph(para, font, maxWidth, mode == NSLineBreakByCharWrapping, out);
        if (nl == std::u32string::npos) break;
        start = nl + 1;
    }
    // Lines beyond maxLines are dropped; nothing marks the cut, so the truncating modes add no
    // ellipsis here.
    if (maxLines > 0 && static_cast<int>(out.size()) > maxLines) out.resize(maxLines);
    return out;
}

}  // namespace TextLayout
