#pragma once
// Breaking text into lines and measuring it with the font-metrics service:
// the rules behind boundingRectWithSize and the label's sizes. Paragraphs
// break at "\n"; within a width, lines break between words, and a word wider
// than the width breaks between characters.
#include <string>
#include <string_view>
#include <vector>

#include "UIFont.h"

enum NSLineBreakMode : int {
    NSLineBreakByWordWrapping = 0,
    NSLineBreakByCharWrapping = 1,
    NSLineBreakByClipping = 2,
    NSLineBreakByTruncatingHead = 3,
    NSLineBreakByTruncatingTail = 4,
    NSLineBreakByTruncatingMiddle = 5,
};

namespace TextLayout {

std::u32string decodeUTF8(std::string_view text);  // invalid bytes become U+FFFD
std::string encodeUTF8(std::u32string_view text);

// The lines of text within maxWidth (no limit when maxWidth <= 0 or
// infinite). maxLines 0 means no limit.
std::vector<std::string> lines(std::string_view text, const UIFont& font, double maxWidth, int maxLines = 0,
                               NSLineBreakMode mode = NSLineBreakByWordWrapping);
double widthOfLine(std::string_view line, const UIFont& font);

}  // namespace TextLayout
