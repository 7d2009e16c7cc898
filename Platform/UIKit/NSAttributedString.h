#pragma once
// Text attributes (the NSDictionary of NSFontAttributeName and friends) and
// attributed strings with one set of attributes for the whole text.
#include <optional>
#include <string>

#include "UIColor.h"
#include "UIFont.h"

struct NSShadow {
    std::optional<UIColor> shadowColor;
    CGSize shadowOffset{0, -3};
    CGFloat shadowBlurRadius = 0;
    bool operator==(const NSShadow&) const = default;
};

struct NSAttributes {
    std::optional<UIFont> font;              // NSFontAttributeName
    std::optional<UIColor> foregroundColor;  // NSForegroundColorAttributeName
    std::optional<UIColor> backgroundColor;  // NSBackgroundColorAttributeName
    std::optional<NSShadow> shadow;          // NSShadowAttributeName
    std::optional<CGFloat> kern;             // NSKernAttributeName
    bool operator==(const NSAttributes&) const = default;
};

class NSAttributedString {
public:
    NSAttributedString() = default;
    NSAttributedString(std::string string, NSAttributes attributes = {})
        : _string(std::move(string)), _attributes(std::move(attributes)) {}
    const std::string& string() const { return _string; }
    const NSAttributes& attributes() const { return _attributes; }
    std::size_t length() const { return _string.size(); }
    bool operator==(const NSAttributedString&) const = default;

private:
    std::string _string;
    NSAttributes _attributes;
};
