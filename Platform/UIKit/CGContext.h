#pragma once
// A bitmap drawing context with 8-bit RGBA pixels, a current transform (CTM)
// and a graphics-state stack. Device space has its origin at the top-left
// pixel; a bitmap context starts with a y-up CTM as Core Graphics does, an
// image context of UIGraphics with a y-down CTM scaled to its scale.
// Images are sampled at the nearest pixel.
#include <cstdint>
#include <memory>
#include <vector>

#include "CGAffineTransform.h"
#include "CGImage.h"
#include "UIColor.h"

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

class CGContext {
public:
    // 32 bits per pixel only; external data is written in place, else owned.
    CGContext(std::uint8_t* data, std::size_t width, std::size_t height, std::size_t bytesPerRow,
              std::uint32_t bitmapInfo, CGAffineTransform baseCTM);

    std::size_t width() const { return _width; }
    std::size_t height() const { return _height; }
    std::size_t bytesPerRow() const { return _bytesPerRow; }
    std::uint32_t bitmapInfo() const { return _bitmapInfo; }
    std::uint8_t* data() { return _data; }

    void saveGState() { _stack.push_back(_state); }
    void restoreGState() {
        if (!_stack.empty()) {
            _state = _stack.back();
            _stack.pop_back();
        }
    }
    CGAffineTransform ctm() const { return _state.ctm; }
    void concatCTM(const CGAffineTransform& t) { _state.ctm = CGAffineTransformConcat(t, _state.ctm); }
    void setAlpha(CGFloat a) { _state.alpha = a; }
    CGFloat alpha() const { return _state.alpha; }
    void setBlendMode(CGBlendMode m) { _state.blend = m; }
    CGBlendMode blendMode() const { return _state.blend; }
    void setInterpolationQuality(CGInterpolationQuality q) { _state.interpolation = q; }
    void setFillColor(UIColor c) { _state.fill = c; }

    // Core Graphics semantics: the image's top row lies at the rectangle's
    // maximum y in user space.
    void drawImage(CGRect rect, const CGImage& image);
    // UIKit semantics: the top row at the rectangle's minimum y; `orientation`
    // maps the displayed pixel grid onto the bitmap (UIImageOrientation values).
    void drawImageUpright(CGRect rect, const CGImage& image, int orientation);
    void fillRect(CGRect rect);
    void clearRect(CGRect rect);

    // A copy of the pixels as an image.
    std::shared_ptr<CGImage> makeImage() const;

private:
    struct State {
        CGAffineTransform ctm;
        CGFloat alpha = 1;
        CGBlendMode blend = kCGBlendModeNormal;
        CGInterpolationQuality interpolation = kCGInterpolationDefault;
        UIColor fill = UIColor::blackColor();
    };
    template <typename Sample>
    void paint(CGRect rect, Sample&& sample, CGBlendMode mode);
    void blendPixel(std::uint8_t* p, const float src[4], CGBlendMode mode) const;

    std::vector<std::uint8_t> _owned;
    std::uint8_t* _data;
    std::size_t _width, _height, _bytesPerRow;
    std::uint32_t _bitmapInfo;
    State _state;
    std::vector<State> _stack;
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
