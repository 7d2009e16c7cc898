/*
 * Derives the family and the weight from the text of the font name. Each vertical measurement asks
 * the shared FontMetrics service afresh.
 */
#include "UIFont.h"

#include "FontMetrics.h"

std::string UIFont::familyName() const {
    auto dash = _name.find('-');
    // The family is the text before the first dash, or the whole name when there is no dash.
    return dash == std::string::npos ? _name : _name.substr(0, dash);
}

bool UIFont::isBold() const {
    for (const char* w : {"Bold", "Medium", "Heavy", "Black", "Semibold"})
        if (_name.find(w) != std::string::npos) return true;
    return false;
}

CGFloat UIFont::ascender() const { return FontMetrics::shared()->lineMetrics(*this).ascender; }
CGFloat UIFont::descender() const { return FontMetrics::shared()->lineMetrics(*this).descender; }
CGFloat UIFont::leading() const { return FontMetrics::shared()->lineMetrics(*this).leading; }
CGFloat UIFont::lineHeight() const {
    auto m = FontMetrics::shared()->lineMetrics(*this);
    // The descender is negative, so subtracting it adds its size; ascender 13, descender -4 and
    // leading 0 give 17.
    return m.ascender - m.descender + m.leading;
}
