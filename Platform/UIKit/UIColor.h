#pragma once
// Colours as RGBA components in 0...1. A value type: colours compare by value.
// Also the six-digit hexadecimal parser the application uses ("1D1D1D").
#include <optional>
#include <string>
#include <string_view>

#include "CGGeometry.h"

class UIColor {
public:
    constexpr UIColor() = default;
    constexpr UIColor(CGFloat r, CGFloat g, CGFloat b, CGFloat a) : _r(r), _g(g), _b(b), _a(a) {}

    static constexpr UIColor colorWithRed(CGFloat r, CGFloat g, CGFloat b, CGFloat a) { return {r, g, b, a}; }
    static constexpr UIColor colorWithWhite(CGFloat white, CGFloat alpha) { return {white, white, white, alpha}; }

    static constexpr UIColor blackColor() { return {0, 0, 0, 1}; }
    static constexpr UIColor whiteColor() { return {1, 1, 1, 1}; }
    static constexpr UIColor clearColor() { return {0, 0, 0, 0}; }
    static constexpr UIColor redColor() { return {1, 0, 0, 1}; }
    static constexpr UIColor greenColor() { return {0, 1, 0, 1}; }
    static constexpr UIColor blueColor() { return {0, 0, 1, 1}; }
    static constexpr UIColor yellowColor() { return {1, 1, 0, 1}; }
    static constexpr UIColor grayColor() { return {0.5, 0.5, 0.5, 1}; }
    static constexpr UIColor darkGrayColor() { return {1.0 / 3, 1.0 / 3, 1.0 / 3, 1}; }
    static constexpr UIColor lightGrayColor() { return {2.0 / 3, 2.0 / 3, 2.0 / 3, 1}; }
    // The system tint of buttons and bars.
    static constexpr UIColor systemBlueColor() { return {0, 122.0 / 255, 1, 1}; }

    // "RRGGBB", with or without a leading "#"; the three-digit form "RGB"
    // doubles each digit. Nothing for any other text.
    static std::optional<UIColor> parseHexString(std::string_view text);
    // The parser's colour, or clear for text that is no colour.
    static UIColor colorWithHexString(std::string_view text);

    UIColor colorWithAlphaComponent(CGFloat alpha) const { return {_r, _g, _b, alpha}; }

    CGFloat red() const { return _r; }
    CGFloat green() const { return _g; }
    CGFloat blue() const { return _b; }
    CGFloat alpha() const { return _a; }
    bool getRed(CGFloat* r, CGFloat* g, CGFloat* b, CGFloat* a) const;
    bool getWhite(CGFloat* white, CGFloat* alpha) const;  // false unless grey
    // "RRGGBB" upper case, for logs and tests.
    std::string hexString() const;

    bool operator==(const UIColor&) const = default;

private:
    CGFloat _r = 0, _g = 0, _b = 0, _a = 0;
};
