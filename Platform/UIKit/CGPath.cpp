/*
 * Records a path as a list of elements, each holding its operation, up to six numbers in v, an arc
 * direction flag and the transform given when it was added; coordinates are stored untransformed.
 * Rounded rectangles are expanded into a move, four arcs and a close, while rectangles and
 * ellipses stay single elements. boundingBox walks the list and maps sample points through each
 * element's own transform. The free functions wrap these methods, turning a null transform pointer
 * into the identity and ignoring null paths.
 */
#include "CGPath.h"

#include <algorithm>
#include <cmath>
#include <numbers>

void CGPath::push(Element e, const CGAffineTransform& t) {
    e.transform = t;
    _elements.push_back(e);
}

void CGPath::moveTo(CGPoint p, const CGAffineTransform& t) { push({Op::Move, {p.x, p.y}}, t); }
void CGPath::addLineTo(CGPoint p, const CGAffineTransform& t) { push({Op::Line, {p.x, p.y}}, t); }
void CGPath::addQuadCurveTo(CGPoint c, CGPoint e, const CGAffineTransform& t) {
    push({Op::Quad, {c.x, c.y, e.x, e.y}}, t);
}
void CGPath::addCurveTo(CGPoint c1, CGPoint c2, CGPoint e, const CGAffineTransform& t) {
    push({Op::Curve, {c1.x, c1.y, c2.x, c2.y, e.x, e.y}}, t);
}
void CGPath::addArc(CGPoint centre, CGFloat radius, CGFloat a0, CGFloat a1, bool clockwise,
                    const CGAffineTransform& t) {
    // A negative radius adds nothing.
    if (radius < 0) return;
    Element e{Op::Arc, {centre.x, centre.y, radius, a0, a1}};
    e.clockwise = clockwise;
    push(e, t);
}
void CGPath::addRect(CGRect r, const CGAffineTransform& t) {
    r = CGRectStandardize(r);
    push({Op::Rect, {r.origin.x, r.origin.y, r.size.width, r.size.height}}, t);
}
void CGPath::addEllipseInRect(CGRect r, const CGAffineTransform& t) {
    r = CGRectStandardize(r);
    push({Op::Ellipse, {r.origin.x, r.origin.y, r.size.width, r.size.height}}, t);
}
void CGPath::addRoundedRect(CGRect r, CGFloat cw, CGFloat ch, const CGAffineTransform& t) {
    r = CGRectStandardize(r);
    // Radii are clamped to half the side, so cw 80 on a 100-wide rectangle becomes 50; a zero
    // radius on either axis falls back to a plain rectangle.
    cw = std::clamp(cw, 0.0, r.size.width / 2);
    ch = std::clamp(ch, 0.0, r.size.height / 2);
    if (cw <= 0 || ch <= 0) return addRect(r, t);
    // Each corner is a quarter circle in a space scaled to the corner's ellipse.
    const double pi = std::numbers::pi;
    double x0 = r.origin.x, y0 = r.origin.y, x1 = CGRectGetMaxX(r), y1 = CGRectGetMaxY(r);
    // Each corner is a unit-circle arc through a quarter turn of increasing angle, combined with a
    // scale to cw by ch, a shift to the corner's centre and the caller's transform t.
    auto corner = [&](double cx, double cy, double from) {
        CGAffineTransform k = CGAffineTransformConcat(
            CGAffineTransformConcat(CGAffineTransformMakeScale(cw, ch), CGAffineTransformMakeTranslation(cx, cy)), t);
        addArc({0, 0}, 1, from, from + pi / 2, false, k);
    };
    // For {0,0,100,50} with radii 10 this moves to (10,0), and the first arc, centred at (90,10)
    // from -pi/2 to 0, runs from (90,0) to (100,10).
    moveTo({x0 + cw, y0}, t);
    corner(x1 - cw, y0 + ch, -pi / 2);
    corner(x1 - cw, y1 - ch, 0);
    corner(x0 + cw, y1 - ch, pi / 2);
    corner(x0 + cw, y0 + ch, pi);
    closeSubpath();
}
void CGPath::closeSubpath() { _elements.push_back({Op::Close}); }

void CGPath::addPath(const CGPath& other, const CGAffineTransform& t) {
    // Elements are copied by value and each one's own transform is composed with t, so the source
    // path is left unchanged.
    for (Element e : other._elements) {
        e.transform = CGAffineTransformConcat(e.transform, t);
        _elements.push_back(e);
    }
}

CGRect CGPath::boundingBox() const {
    // Extremes start inverted so the first point added sets them.
    CGFloat x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    auto add = [&](CGPoint p, const CGAffineTransform& t) {
        p = CGPointApplyAffineTransform(p, t);
        x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    };
    for (const auto& e : _elements) {
        const CGFloat* v = e.v;
        switch (e.op) {
            case Op::Move:
            case Op::Line:
                add({v[0], v[1]}, e.transform);
                break;
            // Only the end points of quadratic and cubic curves are added, not their control
            // points.
            case Op::Quad:
                add({v[2], v[3]}, e.transform);
                break;
            case Op::Curve:
                add({v[4], v[5]}, e.transform);
                break;
            case Op::Rect:
            case Op::Ellipse:
                // Rectangles always add their corners; ellipses with zero width or height add
                // nothing.
                if (e.op == Op::Rect || (v[2] > 0 && v[3] > 0)) {
                    // An ellipse's extremes lie on the rectangle's edge midpoints only when
                    // untransformed; sampling covers rotated ones.
                    const int n = e.op == Op::Rect ? 4 : 64;
                    for (int i = 0; i < n; ++i) {
                        CGPoint p;
                        if (e.op == Op::Rect) {
                            // i from 0 to 3 visits (x,y), (x+w,y), (x+w,y+h) and (x,y+h).
                            p = {v[0] + (i == 1 || i == 2 ? v[2] : 0), v[1] + (i >= 2 ? v[3] : 0)};
                        } else {
                            double a = 2 * std::numbers::pi * i / n;
                            // Samples the ellipse inscribed in the rectangle, then maps each point
                            // through the element's transform.
                            p = {v[0] + v[2] / 2 * (1 + std::cos(a)), v[1] + v[3] / 2 * (1 + std::sin(a))};
                        }
                        add(p, e.transform);
                    }
                }
                break;
            case Op::Arc: {
                double a0 = v[3], a1 = v[4];
                // The sweep is measured in the drawing direction and reduced into [0, 2π), so from
                // 0 to -π/2 anticlockwise it is 3π/2.
                double sweep = e.clockwise ? a0 - a1 : a1 - a0;
                sweep = std::fmod(sweep, 2 * std::numbers::pi);
                if (sweep < 0) sweep += 2 * std::numbers::pi;
                const int n = 64;
                // 65 points, both ends included, step from a0 along the sweep in the chosen
                // direction.
                for (int i = 0; i <= n; ++i) {
                    double a = a0 + (e.clockwise ? -1 : 1) * sweep * i / n;
                    add({v[0] + v[2] * std::cos(a), v[1] + v[2] * std::sin(a)}, e.transform);
                }
                break;
            }
            case Op::Close:
                break;
        }
    }
    // Reached when nothing was added, as with an empty path or one of only closes and zero-size
    // ellipses.
    if (x0 > x1) return CGRectNull;
    return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

CGMutablePathRef CGPathCreateMutable() { return std::make_shared<CGPath>(); }

namespace {
// A null matrix pointer means no transform.
CGAffineTransform orIdentity(const CGAffineTransform* m) { return m ? *m : CGAffineTransformIdentity; }
}  // namespace

CGPathRef CGPathCreateWithRect(CGRect rect, const CGAffineTransform* m) {
    auto p = CGPathCreateMutable();
    p->addRect(rect, orIdentity(m));
    return p;
}
CGPathRef CGPathCreateWithEllipseInRect(CGRect rect, const CGAffineTransform* m) {
    auto p = CGPathCreateMutable();
    p->addEllipseInRect(rect, orIdentity(m));
    return p;
}
CGPathRef CGPathCreateWithRoundedRect(CGRect rect, CGFloat cw, CGFloat ch, const CGAffineTransform* m) {
    auto p = CGPathCreateMutable();
    p->addRoundedRect(rect, cw, ch, orIdentity(m));
    return p;
}
void CGPathMoveToPoint(const CGMutablePathRef& path, const CGAffineTransform* m, CGFloat x, CGFloat y) {
    // Each builder does nothing when the path is null.
    if (path) path->moveTo({x, y}, orIdentity(m));
}
void CGPathAddLineToPoint(const CGMutablePathRef& path, const CGAffineTransform* m, CGFloat x, CGFloat y) {
    if (path) path->addLineTo({x, y}, orIdentity(m));
}
void CGPathAddQuadCurveToPoint(const CGMutablePathRef& path, const CGAffineTransform* m, CGFloat cpx, CGFloat cpy,
                               CGFloat x, CGFloat y) {
    if (path) path->addQuadCurveTo({cpx, cpy}, {x, y}, orIdentity(m));
}
void CGPathAddCurveToPoint(const CGMutablePathRef& path, const CGAffineTransform* m, CGFloat cp1x, CGFloat cp1y,
                           CGFloat cp2x, CGFloat cp2y, CGFloat x, CGFloat y) {
    if (path) path->addCurveTo({cp1x, cp1y}, {cp2x, cp2y}, {x, y}, orIdentity(m));
}
void CGPathAddArc(const CGMutablePathRef& path, const CGAffineTransform* m, CGFloat x, CGFloat y, CGFloat radius,
                  CGFloat startAngle, CGFloat endAngle, bool clockwise) {
    if (path) path->addArc({x, y}, radius, startAngle, endAngle, clockwise, orIdentity(m));
}
void CGPathAddRect(const CGMutablePathRef& path, const CGAffineTransform* m, CGRect rect) {
    if (path) path->addRect(rect, orIdentity(m));
}
void CGPathAddEllipseInRect(const CGMutablePathRef& path, const CGAffineTransform* m, CGRect rect) {
    if (path) path->addEllipseInRect(rect, orIdentity(m));
}
void CGPathAddRoundedRect(const CGMutablePathRef& path, const CGAffineTransform* m, CGRect rect, CGFloat cw,
                          CGFloat ch) {
    if (path) path->addRoundedRect(rect, cw, ch, orIdentity(m));
}
void CGPathAddPath(const CGMutablePathRef& path, const CGAffineTransform* m, const CGPathRef& other) {
    if (path && other) path->addPath(*other, orIdentity(m));
}
void CGPathCloseSubpath(const CGMutablePathRef& path) {
    if (path) path->closeSubpath();
}
// A null path gives CGRectNull and counts as empty, like a path with no elements.
CGRect CGPathGetBoundingBox(const CGPathRef& path) { return path ? path->boundingBox() : CGRectNull; }
bool CGPathIsEmpty(const CGPathRef& path) { return !path || path->isEmpty(); }
