#pragma once
// A font: a name and a point size. Its measurements come from the one
// font-metrics service (FontMetrics), so tests can fix them.
#include <string>

#include "CGGeometry.h"

class UIFont {
public:
    UIFont() = default;
    UIFont(std::string name, CGFloat pointSize) : _name(std::move(name)), _size(pointSize) {}

    // Any name gives a font; names the service does not know measure as the
    // regular face (there is no nil font here).
    static UIFont fontWithName(std::string name, CGFloat size) { return UIFont(std::move(name), size); }
    static UIFont systemFontOfSize(CGFloat size) { return UIFont(".HelveticaNeueInterface-Regular", size); }
    static UIFont boldSystemFontOfSize(CGFloat size) { return UIFont(".HelveticaNeueInterface-MediumP4", size); }
    static CGFloat systemFontSize() { return 14; }
    static CGFloat labelFontSize() { return 17; }
    static CGFloat buttonFontSize() { return 18; }

    UIFont fontWithSize(CGFloat size) const { return UIFont(_name, size); }

    const std::string& fontName() const { return _name; }
    std::string familyName() const;
    CGFloat pointSize() const { return _size; }
    // Whether the name asks for a bold face ("-Bold", "-Medium", "Heavy", "Black").
    bool isBold() const;

    // Measured by the service, in points.
    CGFloat ascender() const;
    CGFloat descender() const;  // negative
    CGFloat leading() const;
    CGFloat lineHeight() const;  // ascender - descender + leading

    bool operator==(const UIFont&) const = default;

private:
    std::string _name = ".HelveticaNeueInterface-Regular";
    CGFloat _size = 17;
};
