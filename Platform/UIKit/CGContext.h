#pragma once
// A Core Graphics drawing context, one type over two targets:
// - a bitmap context with 8-bit RGBA pixels (CGBitmapContextCreate,
//   UIGraphicsBeginImageContext). Device space has its origin at the top-left
//   pixel; a bitmap context starts with a y-up CTM as Core Graphics does, an
//   image context of UIGraphics with a y-down CTM scaled to its scale. Images
//   are sampled at the nearest pixel; paths and text are drawn by Cairo into
//   a scratch surface and blended in. A clip is kept as its bounding box.
// - the renderer's Cairo target while it calls a view's drawRect: the user
//   space is the view's bounds, with its clip, transform and alpha applied.
// Both keep a graphics-state stack (CTM, clip, colours, line, alpha, blend
// mode) and a current path, as Core Graphics does.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "CGAffineTransform.h"
#include "CGImage.h"
#include "CGPath.h"
#include "UIColor.h"

typedef struct _cairo cairo_t;

enum CGBlendMode : int {
    kCGBlendModeNormal = 0,
    kCGBlendModeMultiply = 1,
    kCGBlendModeScreen = 2,
    kCGBlendModeClear = 16,
    kCGBlendModeCopy = 17,
    kCGBlendModeSourceIn = 18,
    kCGBlendModeSourceOut = 19,
    kCGBlendModeSourceAtop = 20,
    kCGBlendModeDestinationOver = 21,
    kCGBlendModeDestinationIn = 22,
    kCGBlendModeDestinationOut = 23,
    kCGBlendModeDestinationAtop = 24,
    kCGBlendModeXOR = 25,
};

enum CGInterpolationQuality : int {
    kCGInterpolationDefault = 0,
    kCGInterpolationNone = 1,
    kCGInterpolationLow = 2,
    kCGInterpolationHigh = 3,
    kCGInterpolationMedium = 4,
};

enum CGLineCap : int { kCGLineCapButt = 0, kCGLineCapRound = 1, kCGLineCapSquare = 2 };
enum CGLineJoin : int { kCGLineJoinMiter = 0, kCGLineJoinRound = 1, kCGLineJoinBevel = 2 };
enum CGPathDrawingMode : int {
    kCGPathFill = 0,
    kCGPathEOFill = 1,
    kCGPathStroke = 2,
    kCGPathFillStroke = 3,
    kCGPathEOFillStroke = 4,
};

class CGContext {
public:
    // 32 bits per pixel only; external data is written in place, else owned.
    CGContext(std::uint8_t* data, std::size_t width, std::size_t height, std::size_t bytesPerRow,
              std::uint32_t bitmapInfo, CGAffineTransform baseCTM);
    // Platform-internal: draws into a Cairo target in its current user space
    // until detach(); the caller keeps the target alive until then.
    explicit CGContext(cairo_t* target);
    ~CGContext();
    CGContext(const CGContext&) = delete;
    CGContext& operator=(const CGContext&) = delete;

    // Bitmap contexts only (0 and null for a Cairo one).
    std::size_t width() const { return _width; }
    std::size_t height() const { return _height; }
    std::size_t bytesPerRow() const { return _bytesPerRow; }
    std::uint32_t bitmapInfo() const { return _bitmapInfo; }
    std::uint8_t* data() { return _data; }

    // Platform-internal: the Cairo target (null for a bitmap context and once
    // detached), for platform code that draws with Cairo directly.
    cairo_t* cairoTarget() const { return _cairo; }
    // Ends drawing into the Cairo target: undoes every state left saved and
    // forgets the target; later calls draw nothing.
    void detach();

    void saveGState();
    void restoreGState();
    CGAffineTransform ctm() const { return _state.ctm; }
    void concatCTM(const CGAffineTransform& t);
    void setAlpha(CGFloat a) { _state.alpha = a; }
    CGFloat alpha() const { return _state.alpha; }
    void setBlendMode(CGBlendMode m) { _state.blend = m; }
    CGBlendMode blendMode() const { return _state.blend; }
    void setInterpolationQuality(CGInterpolationQuality q) { _state.interpolation = q; }
    CGInterpolationQuality interpolationQuality() const { return _state.interpolation; }
    void setFillColor(UIColor c) { _state.fill = c; }
    UIColor fillColor() const { return _state.fill; }
    void setStrokeColor(UIColor c) { _state.stroke = c; }
    UIColor strokeColor() const { return _state.stroke; }
    void setLineWidth(CGFloat w) { _state.lineWidth = w; }
    CGFloat lineWidth() const { return _state.lineWidth; }
    void setLineCap(CGLineCap c) { _state.cap = c; }
    void setLineJoin(CGLineJoin j) { _state.join = j; }
    void setMiterLimit(CGFloat l) { _state.miterLimit = l; }

    // Narrows the clip to the rectangle (user space), or to the current path
    // (which it then clears).
    void clipToRect(CGRect rect);
    void clip(bool evenOdd = false);
    // The clip's bounding box in user space.
    CGRect clipBoundingBox() const;

    // The current path, in user space when each element is added.
    void beginPath() { _path.clear(); }
    void moveTo(CGPoint p) { _path.moveTo(p, _state.ctm); }
    void addLineTo(CGPoint p) { _path.addLineTo(p, _state.ctm); }
    void addQuadCurveTo(CGPoint c, CGPoint e) { _path.addQuadCurveTo(c, e, _state.ctm); }
    void addCurveTo(CGPoint c1, CGPoint c2, CGPoint e) { _path.addCurveTo(c1, c2, e, _state.ctm); }
    void addArc(CGPoint centre, CGFloat radius, CGFloat startAngle, CGFloat endAngle, bool clockwise) {
        _path.addArc(centre, radius, startAngle, endAngle, clockwise, _state.ctm);
    }
    void addRect(CGRect r) { _path.addRect(r, _state.ctm); }
    void addEllipseInRect(CGRect r) { _path.addEllipseInRect(r, _state.ctm); }
    void addPath(const CGPath& p) { _path.addPath(p, _state.ctm); }
    void closePath() { _path.closeSubpath(); }
    bool isPathEmpty() const { return _path.isEmpty(); }
    // Paints the current path and clears it.
    void drawPath(CGPathDrawingMode mode);
    void fillPath() { drawPath(kCGPathFill); }
    void strokePath() { drawPath(kCGPathStroke); }

    void fillRect(CGRect rect);
    void strokeRect(CGRect rect);
    void clearRect(CGRect rect);
    void fillEllipseInRect(CGRect rect);
    void strokeEllipseInRect(CGRect rect);

    // Core Graphics semantics: the image's top row lies at the rectangle's
    // maximum y in user space.
    void drawImage(CGRect rect, const CGImage& image);
    // UIKit semantics: the top row at the rectangle's minimum y; `orientation`
    // maps the displayed pixel grid onto the bitmap (UIImageOrientation values).
    void drawImageUpright(CGRect rect, const CGImage& image, int orientation);

    // Platform-internal: any Cairo drawing in this context's user space, under
    // its clip, alpha and blend mode. The callback may change the Cairo state
    // freely; it is restored afterwards.
    void drawWithCairo(const std::function<void(cairo_t*)>& draw);

    // A copy of the pixels as an image (bitmap contexts; null otherwise).
    std::shared_ptr<CGImage> makeImage() const;

private:
    struct State {
        CGAffineTransform ctm;
        CGFloat alpha = 1;
        CGBlendMode blend = kCGBlendModeNormal;
        CGInterpolationQuality interpolation = kCGInterpolationDefault;
        UIColor fill = UIColor::blackColor();
        UIColor stroke = UIColor::blackColor();
        CGFloat lineWidth = 1, miterLimit = 10;
        CGLineCap cap = kCGLineCapButt;
        CGLineJoin join = kCGLineJoinMiter;
        // Bitmap contexts: the clip in device space (its bounding box bounds
        // pixel loops; the shapes clip Cairo drawing).
        CGRect clipBox = CGRectInfinite;
        std::vector<std::pair<CGPath, bool>> clips;
    };
    template <typename Sample>
    void paint(CGRect rect, Sample&& sample, CGBlendMode mode);
    void blendPixel(std::uint8_t* p, const float src[4], CGBlendMode mode) const;
    void drawIntoBitmap(const std::function<void(cairo_t*)>& draw);
    void drawImageWithCairo(CGRect rect, const CGImage& image, int orientation, double gridWidth, double gridHeight);
    void shapeWithCairo(const CGPath& path, CGPathDrawingMode mode);

    std::vector<std::uint8_t> _owned;
    std::uint8_t* _data = nullptr;
    std::size_t _width = 0, _height = 0, _bytesPerRow = 0;
    std::uint32_t _bitmapInfo = 0;
    cairo_t* _cairo = nullptr;
    State _state;
    std::vector<State> _stack;
    CGPath _path;
};

using CGContextRef = std::shared_ptr<CGContext>;

// Nothing for a zero size or a layout other than 8 bits per component and 4 bytes per pixel.
CGContextRef CGBitmapContextCreate(void* data, std::size_t width, std::size_t height, std::size_t bitsPerComponent,
                                   std::size_t bytesPerRow, std::uint32_t bitmapInfo);
inline CGContextRef CGBitmapContextCreate(void* data, std::size_t width, std::size_t height,
                                          std::size_t bitsPerComponent, std::size_t bytesPerRow, const CGColorSpaceRef&,
                                          std::uint32_t bitmapInfo) {
    return CGBitmapContextCreate(data, width, height, bitsPerComponent, bytesPerRow, bitmapInfo);
}
CGImageRef CGBitmapContextCreateImage(const CGContextRef& c);
void* CGBitmapContextGetData(const CGContextRef& c);
void CGContextScaleCTM(const CGContextRef& c, CGFloat sx, CGFloat sy);
void CGContextTranslateCTM(const CGContextRef& c, CGFloat tx, CGFloat ty);
void CGContextRotateCTM(const CGContextRef& c, CGFloat angle);
void CGContextConcatCTM(const CGContextRef& c, const CGAffineTransform& t);
CGAffineTransform CGContextGetCTM(const CGContextRef& c);
void CGContextSaveGState(const CGContextRef& c);
void CGContextRestoreGState(const CGContextRef& c);
void CGContextSetAlpha(const CGContextRef& c, CGFloat alpha);
void CGContextSetBlendMode(const CGContextRef& c, CGBlendMode mode);
void CGContextSetInterpolationQuality(const CGContextRef& c, CGInterpolationQuality q);
void CGContextSetFillColorWithColor(const CGContextRef& c, const UIColor& color);
void CGContextFillRect(const CGContextRef& c, CGRect rect);
void CGContextClearRect(const CGContextRef& c, CGRect rect);
void CGContextDrawImage(const CGContextRef& c, CGRect rect, const CGImageRef& image);
void CGContextSetStrokeColorWithColor(const CGContextRef& c, const UIColor& color);
void CGContextSetRGBFillColor(const CGContextRef& c, CGFloat r, CGFloat g, CGFloat b, CGFloat a);
void CGContextSetRGBStrokeColor(const CGContextRef& c, CGFloat r, CGFloat g, CGFloat b, CGFloat a);
void CGContextSetLineWidth(const CGContextRef& c, CGFloat width);
void CGContextSetLineCap(const CGContextRef& c, CGLineCap cap);
void CGContextSetLineJoin(const CGContextRef& c, CGLineJoin join);
void CGContextClipToRect(const CGContextRef& c, CGRect rect);
void CGContextClip(const CGContextRef& c);
void CGContextEOClip(const CGContextRef& c);
CGRect CGContextGetClipBoundingBox(const CGContextRef& c);
void CGContextBeginPath(const CGContextRef& c);
void CGContextMoveToPoint(const CGContextRef& c, CGFloat x, CGFloat y);
void CGContextAddLineToPoint(const CGContextRef& c, CGFloat x, CGFloat y);
void CGContextAddQuadCurveToPoint(const CGContextRef& c, CGFloat cpx, CGFloat cpy, CGFloat x, CGFloat y);
void CGContextAddCurveToPoint(const CGContextRef& c, CGFloat cp1x, CGFloat cp1y, CGFloat cp2x, CGFloat cp2y, CGFloat x,
                              CGFloat y);
void CGContextAddArc(const CGContextRef& c, CGFloat x, CGFloat y, CGFloat radius, CGFloat startAngle, CGFloat endAngle,
                     int clockwise);
void CGContextAddRect(const CGContextRef& c, CGRect rect);
void CGContextAddEllipseInRect(const CGContextRef& c, CGRect rect);
void CGContextAddPath(const CGContextRef& c, const CGPathRef& path);
void CGContextClosePath(const CGContextRef& c);
void CGContextFillPath(const CGContextRef& c);
void CGContextEOFillPath(const CGContextRef& c);
void CGContextStrokePath(const CGContextRef& c);
void CGContextDrawPath(const CGContextRef& c, CGPathDrawingMode mode);
void CGContextStrokeRect(const CGContextRef& c, CGRect rect);
void CGContextStrokeRectWithWidth(const CGContextRef& c, CGRect rect, CGFloat width);
void CGContextFillEllipseInRect(const CGContextRef& c, CGRect rect);
void CGContextStrokeEllipseInRect(const CGContextRef& c, CGRect rect);
// Platform-internal: the Cairo target of a context drawing for the renderer
// (null for a bitmap context).
cairo_t* CGContextGetCairoTarget(const CGContextRef& c);
