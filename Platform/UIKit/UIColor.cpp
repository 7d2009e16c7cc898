/*
 * Hex parsing and formatting for colours. The parser accepts three or six hex digits after an
 * optional '#' and gives alpha 1. hexString clamps and rounds each channel back to two digits.
 */
#include "UIColor.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace {
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

std::optional<UIColor> UIColor::parseHexString(std::string_view text) {
    // At most one leading '#' is dropped.
    if (!text.empty() && text.front() == '#') text.remove_prefix(1);
    if (text.size() != 6 && text.size() != 3) return std::nullopt;
    int d[6];
    for (std::size_t i = 0; i < text.size(); ++i) {
        d[i] = hexDigit(text[i]);
        if (d[i] < 0) return std::nullopt;
    }
    int r, g, b;
    if (text.size() == 6) {
        r = d[0] * 16 + d[1];
        g = d[2] * 16 + d[3];
        b = d[4] * 16 + d[5];
    } else {
        // Each short digit is doubled: 'A' is 10, and 10 × 17 = 170, the same as "AA".
        r = d[0] * 17;
        g = d[1] * 17;
        b = d[2] * 17;
    }
    return UIColor(r / 255.0, g / 255.0, b / 255.0, 1.0);
}

// Unparseable text gives clear.
UIColor UIColor::colorWithHexString(std::string_view text) { return parseHexString(text).value_or(clearColor()); }

bool UIColor::getRed(CGFloat* r, CGFloat* g, CGFloat* b, CGFloat* a) const {
    if (r) *r = _r;
    if (g) *g = _g;
    if (b) *b = _b;
    if (a) *a = _a;
    // Any colour has components, so this succeeds for every colour; null pointers are skipped.
    return true;
}

bool UIColor::getWhite(CGFloat* white, CGFloat* alpha) const {
    // Grey means exactly equal components; a tiny difference returns false and leaves the outputs
    // untouched.
    if (_r != _g || _g != _b) return false;
    if (white) *white = _r;
    if (alpha) *alpha = _a;
    return true;
}

std::string UIColor::hexString() const {
    // Example: 0.5 × 255 = 127.5 rounds to 128, written as "80". Values outside 0...1 are clamped
    // first.
    auto c = [](CGFloat v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    return fmt::format("{:02X}{:02X}{:02X}", c(_r), c(_g), c(_b));
}
