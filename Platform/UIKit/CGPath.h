#pragma once
// Paths as Core Graphics builds them: sub-paths of lines, curves, arcs,
// rectangles and ellipses, each element under the transform it was added
// with, so a drawing context can replay them exactly.
#include <memory>
#include <vector>

#include "CGAffineTransform.h"

class CGPath {
public:
    enum class Op { Move, Line, Quad, Curve, Arc, Rect, Ellipse, Close };
    struct Element {
        Op op;
        CGFloat v[6] = {0, 0, 0, 0, 0, 0};  // points; an arc's centre, radius, start and end angle
        bool clockwise = false;
        CGAffineTransform transform = CGAffineTransformIdentity;
    };

    void moveTo(CGPoint p, const CGAffineTransform& t = CGAffineTransformIdentity);
    void addLineTo(CGPoint p, const CGAffineTransform& t = CGAffineTransformIdentity);
    void addQuadCurveTo(CGPoint control, CGPoint end, const CGAffineTransform& t = CGAffineTransformIdentity);
    void addCurveTo(CGPoint c1, CGPoint c2, CGPoint end, const CGAffineTransform& t = CGAffineTransformIdentity);
    // Angles in radians; clockwise as Core Graphics counts it in a y-up space
    // (so `false` runs towards growing angles, as cairo_arc does).
    void addArc(CGPoint centre, CGFloat radius, CGFloat startAngle, CGFloat endAngle, bool clockwise,
                const CGAffineTransform& t = CGAffineTransformIdentity);
    void addRect(CGRect r, const CGAffineTransform& t = CGAffineTransformIdentity);
    void addEllipseInRect(CGRect r, const CGAffineTransform& t = CGAffineTransformIdentity);
    // Corners of (at most half the side) radii.
    void addRoundedRect(CGRect r, CGFloat cornerWidth, CGFloat cornerHeight,
                        const CGAffineTransform& t = CGAffineTransformIdentity);
    void closeSubpath();
    // Every element of another path, each further transformed by t.
    void addPath(const CGPath& other, const CGAffineTransform& t = CGAffineTransformIdentity);
    void clear() { _elements.clear(); }

    bool isEmpty() const { return _elements.empty(); }
    const std::vector<Element>& elements() const { return _elements; }
    // The smallest rectangle holding every point of the path (control points
    // of curves excluded); null for an empty path.
    CGRect boundingBox() const;

private:
    void push(Element e, const CGAffineTransform& t);
    std::vector<Element> _elements;
};

using CGPathRef = std::shared_ptr<const CGPath>;
using CGMutablePathRef = std::shared_ptr<CGPath>;

CGMutablePathRef CGPathCreateMutable();
CGPathRef CGPathCreateWithRect(CGRect rect, const CGAffineTransform* transform);
CGPathRef CGPathCreateWithEllipseInRect(CGRect rect, const CGAffineTransform* transform);
CGPathRef CGPathCreateWithRoundedRect(CGRect rect, CGFloat cornerWidth, CGFloat cornerHeight,
                                      const CGAffineTransform* transform);
void CGPathMoveToPoint(const CGMutablePathRef& path, const CGAffineTransform* m, CGFloat x, CGFloat y);
void CGPathAddLineToPoint(const CGMutablePathRef& path, const CGAffineTransform* m, CGFloat x, CGFloat y);
void CGPathAddQuadCurveToPoint(const CGMutablePathRef& path, const CGAffineTransform* m, CGFloat cpx, CGFloat cpy,
                               CGFloat x, CGFloat y);
void CGPathAddCurveToPoint(const CGMutablePathRef& path, const CGAffineTransform* m, CGFloat cp1x, CGFloat cp1y,
                           CGFloat cp2x, CGFloat cp2y, CGFloat x, CGFloat y);
void CGPathAddArc(const CGMutablePathRef& path, const CGAffineTransform* m, CGFloat x, CGFloat y, CGFloat radius,
                  CGFloat startAngle, CGFloat endAngle, bool clockwise);
void CGPathAddRect(const CGMutablePathRef& path, const CGAffineTransform* m, CGRect rect);
void CGPathAddEllipseInRect(const CGMutablePathRef& path, const CGAffineTransform* m, CGRect rect);
void CGPathAddRoundedRect(const CGMutablePathRef& path, const CGAffineTransform* m, CGRect rect, CGFloat cornerWidth,
                          CGFloat cornerHeight);
void CGPathAddPath(const CGMutablePathRef& path, const CGAffineTransform* m, const CGPathRef& other);
void CGPathCloseSubpath(const CGMutablePathRef& path);
CGRect CGPathGetBoundingBox(const CGPathRef& path);
bool CGPathIsEmpty(const CGPathRef& path);
