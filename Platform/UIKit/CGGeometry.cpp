/*
 * Implements the rectangle, point and size helpers declared in the header, plus edge-inset
 * application and text formatting. Nearly every rectangle function first passes its input through
 * CGRectStandardize, so negative widths or heights become an equivalent rectangle with a positive
 * size before any min, max or comparison. CGRectNull, recognised by an origin at positive
 * infinity, is checked before standardising: union treats it as identity, and intersection returns
 * it for rectangles that do not meet.
 */
#include "CGGeometry.h"

#include <algorithm>

#include <fmt/format.h>

// Moves the origin to the minimum corner: x 10 with width -4 becomes x 6 with width 4. The null
// rectangle is returned untouched so its infinite origin is never shifted.
CGRect CGRectStandardize(CGRect r) {
    if (CGRectIsNull(r)) return r;
    if (r.size.width < 0) {
        r.origin.x += r.size.width;
        r.size.width = -r.size.width;
    }
    if (r.size.height < 0) {
        r.origin.y += r.size.height;
        r.size.height = -r.size.height;
    }
    return r;
}

CGFloat CGRectGetMinX(CGRect r) { return CGRectStandardize(r).origin.x; }
CGFloat CGRectGetMinY(CGRect r) { return CGRectStandardize(r).origin.y; }
CGFloat CGRectGetMaxX(CGRect r) {
    r = CGRectStandardize(r);
    return r.origin.x + r.size.width;
}
CGFloat CGRectGetMaxY(CGRect r) {
    r = CGRectStandardize(r);
    return r.origin.y + r.size.height;
}
CGFloat CGRectGetMidX(CGRect r) {
    r = CGRectStandardize(r);
    return r.origin.x + r.size.width / 2;
}
CGFloat CGRectGetMidY(CGRect r) {
    r = CGRectStandardize(r);
    return r.origin.y + r.size.height / 2;
}
CGFloat CGRectGetWidth(CGRect r) { return std::fabs(r.size.width); }
CGFloat CGRectGetHeight(CGRect r) { return std::fabs(r.size.height); }

// Both origin coordinates must be infinite and x positive; CGRectInfinite uses finite halves of
// the largest double, so it is not null.
bool CGRectIsNull(CGRect r) { return std::isinf(r.origin.x) && std::isinf(r.origin.y) && r.origin.x > 0; }
bool CGRectIsEmpty(CGRect r) { return CGRectIsNull(r) || r.size.width == 0 || r.size.height == 0; }
bool CGRectIsInfinite(CGRect r) { return r == CGRectInfinite; }
bool CGRectEqualToRect(CGRect a, CGRect b) {
    // Any two null rectangles are equal whatever their sizes; otherwise both are standardised, so
    // {10,0,-4,1} equals {6,0,4,1}.
    if (CGRectIsNull(a) || CGRectIsNull(b)) return CGRectIsNull(a) && CGRectIsNull(b);
    return CGRectStandardize(a) == CGRectStandardize(b);
}
bool CGSizeEqualToSize(CGSize a, CGSize b) { return a == b; }
bool CGPointEqualToPoint(CGPoint a, CGPoint b) { return a == b; }

// Shrinks each side by dx or dy after standardising, and negative values grow it. Width 10 with dx
// 6 leaves -2 and gives CGRectNull, while exactly 0 stays a real empty rectangle.
CGRect CGRectInset(CGRect r, CGFloat dx, CGFloat dy) {
    if (CGRectIsNull(r)) return r;
    r = CGRectStandardize(r);
    r.origin.x += dx;
    r.origin.y += dy;
    r.size.width -= 2 * dx;
    r.size.height -= 2 * dy;
    if (r.size.width < 0 || r.size.height < 0) return CGRectNull;
    return r;
}

CGRect CGRectOffset(CGRect r, CGFloat dx, CGFloat dy) {
    if (CGRectIsNull(r)) return r;
    r = CGRectStandardize(r);
    r.origin.x += dx;
    r.origin.y += dy;
    return r;
}

// The result spans the smallest mins and largest maxes, so {0,0,2,2} and {5,5,1,1} give {0,0,6,6}.
CGRect CGRectUnion(CGRect a, CGRect b) {
    if (CGRectIsNull(a)) return CGRectStandardize(b);
    if (CGRectIsNull(b)) return CGRectStandardize(a);
    a = CGRectStandardize(a);
    b = CGRectStandardize(b);
    CGFloat x0 = std::min(a.origin.x, b.origin.x), y0 = std::min(a.origin.y, b.origin.y);
    CGFloat x1 = std::max(CGRectGetMaxX(a), CGRectGetMaxX(b)), y1 = std::max(CGRectGetMaxY(a), CGRectGetMaxY(b));
    return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

CGRect CGRectIntersection(CGRect a, CGRect b) {
    if (CGRectIsNull(a) || CGRectIsNull(b)) return CGRectNull;
    a = CGRectStandardize(a);
    b = CGRectStandardize(b);
    CGFloat x0 = std::max(a.origin.x, b.origin.x), y0 = std::max(a.origin.y, b.origin.y);
    CGFloat x1 = std::min(CGRectGetMaxX(a), CGRectGetMaxX(b)), y1 = std::min(CGRectGetMaxY(a), CGRectGetMaxY(b));
    // Only a real gap yields null; rectangles sharing an edge, like {0,0,2,2} and {2,0,2,2}, give
    // the zero-width {2,0,0,2}.
    if (x1 < x0 || y1 < y0) return CGRectNull;
    return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

bool CGRectIntersectsRect(CGRect a, CGRect b) {
    CGRect i = CGRectIntersection(a, b);
    // The empty check rejects such edge-only results, so touching rectangles do not intersect.
    return !CGRectIsNull(i) && !CGRectIsEmpty(i);
}

bool CGRectContainsPoint(CGRect r, CGPoint p) {
    if (CGRectIsNull(r)) return false;
    r = CGRectStandardize(r);
    // Half-open test: x 2 lies outside {0,0,2,2}, so rectangles tiled side by side never both
    // claim a point.
    return p.x >= r.origin.x && p.x < CGRectGetMaxX(r) && p.y >= r.origin.y && p.y < CGRectGetMaxY(r);
}

bool CGRectContainsRect(CGRect outer, CGRect inner) {
    if (CGRectIsNull(outer) || CGRectIsNull(inner)) return false;
    outer = CGRectStandardize(outer);
    inner = CGRectStandardize(inner);
    return inner.origin.x >= outer.origin.x && inner.origin.y >= outer.origin.y &&
           CGRectGetMaxX(inner) <= CGRectGetMaxX(outer) && CGRectGetMaxY(inner) <= CGRectGetMaxY(outer);
}

CGRect CGRectIntegral(CGRect r) {
    if (CGRectIsNull(r)) return r;
    r = CGRectStandardize(r);
    // Floors the min corner and ceils the max corner: {0.5,0.5,1,1} becomes {0,0,2,2}.
    CGFloat x0 = std::floor(r.origin.x), y0 = std::floor(r.origin.y);
    CGFloat x1 = std::ceil(CGRectGetMaxX(r)), y1 = std::ceil(CGRectGetMaxY(r));
    return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

CGRect UIEdgeInsetsInsetRect(CGRect r, UIEdgeInsets in) {
    // Works on the raw rectangle without standardising or a null check, so insets larger than the
    // size leave a negative width or height.
    r.origin.x += in.left;
    r.origin.y += in.top;
    r.size.width -= in.left + in.right;
    r.size.height -= in.top + in.bottom;
    return r;
}

// {:g} drops trailing zeros and the doubled braces are literal, so (1.5, 2.0) prints as "{1.5,
// 2}".
std::string NSStringFromCGPoint(CGPoint p) { return fmt::format("{{{:g}, {:g}}}", p.x, p.y); }
std::string NSStringFromCGSize(CGSize s) { return fmt::format("{{{:g}, {:g}}}", s.width, s.height); }
std::string NSStringFromCGRect(CGRect r) {
    return fmt::format("{{{}, {}}}", NSStringFromCGPoint(r.origin), NSStringFromCGSize(r.size));
}
