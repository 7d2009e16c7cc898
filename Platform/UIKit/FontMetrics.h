#pragma once
// The one font-metrics service through which every text is measured. The
// default measures with FreeType over URW Nimbus Sans; tests install fixed
// metrics (FixedFontMetrics) where sizes must be exact.
#include <memory>
#include <string_view>

#include "UIFont.h"

class FontMetrics {
public:
    struct LineMetrics {
        CGFloat ascender = 0;
        CGFloat descender = 0;  // negative
        CGFloat leading = 0;
    };
    virtual ~FontMetrics() = default;
    virtual LineMetrics lineMetrics(const UIFont& font) const = 0;
    // Advance width of one line of UTF-8 text.
    virtual CGFloat widthOfText(std::string_view utf8, const UIFont& font) const = 0;

    // FreeType over Nimbus Sans when its files are found, else fixed metrics.
    static std::shared_ptr<FontMetrics> shared();
    // nullptr restores the default. A test's restart restores it too.
    static void setShared(std::shared_ptr<FontMetrics> metrics);
};
