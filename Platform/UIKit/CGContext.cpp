#include "CGContext.h"

#include <algorithm>
#include <cmath>

CGContext::CGContext(std::uint8_t* data, std::size_t width, std::size_t height, std::size_t bytesPerRow,
                     std::uint32_t bitmapInfo, CGAffineTransform baseCTM)
    : _width(width), _height(height), _bytesPerRow(bytesPerRow), _bitmapInfo(bitmapInfo) {
    if (!data) {
        _owned.assign(bytesPerRow * height, 0);
        data = _owned.data();
    }
    _data = data;
    _state.ctm = baseCTM;
}

namespace {
bool alphaFirst(std::uint32_t info) {
    auto a = info & kCGBitmapAlphaInfoMask;
    return a == kCGImageAlphaPremultipliedFirst || a == kCGImageAlphaFirst || a == kCGImageAlphaNoneSkipFirst;
}
bool noAlpha(std::uint32_t info) {
    auto a = info & kCGBitmapAlphaInfoMask;
    return a == kCGImageAlphaNoneSkipFirst || a == kCGImageAlphaNoneSkipLast || a == kCGImageAlphaNone;
}
}  // namespace

void CGContext::blendPixel(std::uint8_t* p, const float s[4], CGBlendMode mode) const {
    int ri = 0, gi = 1, bi = 2, ai = 3;
    if (alphaFirst(_bitmapInfo)) ri = 1, gi = 2, bi = 3, ai = 0;
    float d[4] = {p[ri] / 255.f, p[gi] / 255.f, p[bi] / 255.f, noAlpha(_bitmapInfo) ? 1.f : p[ai] / 255.f};
    float sa = s[3], da = d[3];
    float fa = 1, fb = 1 - sa;  // Porter-Duff factors
    float out[4];
    switch (mode) {
        case kCGBlendModeClear:
            fa = 0, fb = 0;
            break;
        case kCGBlendModeCopy:
            fa = 1, fb = 0;
            break;
        case kCGBlendModeSourceIn:
            fa = da, fb = 0;
            break;
        case kCGBlendModeSourceOut:
            fa = 1 - da, fb = 0;
            break;
        case kCGBlendModeSourceAtop:
            fa = da, fb = 1 - sa;
            break;
        case kCGBlendModeDestinationOver:
            fa = 1 - da, fb = 1;
            break;
        case kCGBlendModeDestinationIn:
            fa = 0, fb = sa;
            break;
        case kCGBlendModeDestinationOut:
            fa = 0, fb = 1 - sa;
            break;
        case kCGBlendModeDestinationAtop:
            fa = 1 - da, fb = sa;
            break;
        case kCGBlendModeXOR:
            fa = 1 - da, fb = 1 - sa;
            break;
        default:
            break;
    }
    for (int i = 0; i < 4; ++i) out[i] = s[i] * fa + d[i] * fb;
    if (mode == kCGBlendModeMultiply)
        for (int i = 0; i < 3; ++i) out[i] = s[i] * d[i] + s[i] * (1 - da) + d[i] * (1 - sa);
    if (mode == kCGBlendModeScreen)
        for (int i = 0; i < 3; ++i) out[i] = s[i] + d[i] - s[i] * d[i];
    auto to8 = [](float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.f, 1.f) * 255)); };
    p[ri] = to8(out[0]);
    p[gi] = to8(out[1]);
    p[bi] = to8(out[2]);
    p[ai] = noAlpha(_bitmapInfo) ? 255 : to8(out[3]);
}

template <typename Sample>
void CGContext::paint(CGRect rect, Sample&& sample, CGBlendMode mode) {
    rect = CGRectStandardize(rect);
    if (CGRectIsEmpty(rect)) return;
    CGRect dev = CGRectApplyAffineTransform(rect, _state.ctm);
    CGAffineTransform inv = CGAffineTransformInvert(_state.ctm);
    long x0 = std::max(0L, static_cast<long>(std::floor(dev.origin.x)));
    long y0 = std::max(0L, static_cast<long>(std::floor(dev.origin.y)));
    long x1 = std::min(static_cast<long>(_width), static_cast<long>(std::ceil(CGRectGetMaxX(dev))));
    long y1 = std::min(static_cast<long>(_height), static_cast<long>(std::ceil(CGRectGetMaxY(dev))));
    for (long y = y0; y < y1; ++y)
        for (long x = x0; x < x1; ++x) {
            CGPoint u = CGPointApplyAffineTransform({x + 0.5, y + 0.5}, inv);
            if (u.x < rect.origin.x || u.x >= CGRectGetMaxX(rect) || u.y < rect.origin.y || u.y >= CGRectGetMaxY(rect))
                continue;
            float s[4];
            if (!sample((u.x - rect.origin.x) / rect.size.width, (u.y - rect.origin.y) / rect.size.height, s)) continue;
            for (float& v : s) v *= static_cast<float>(_state.alpha);
            blendPixel(_data + y * _bytesPerRow + x * 4, s, mode);
        }
}

void CGContext::drawImage(CGRect rect, const CGImage& image) {
    drawImageUpright(CGRectMake(rect.origin.x, rect.origin.y, rect.size.width, rect.size.height), image, -1);
}

void CGContext::drawImageUpright(CGRect rect, const CGImage& image, int orientation) {
    std::size_t W = image.width(), H = image.height();
    if (W == 0 || H == 0) return;
    bool swap = orientation == 2 || orientation == 3 || orientation == 6 || orientation == 7;
    double dw = swap ? H : W, dh = swap ? W : H;
    paint(
        rect,
        [&](double fx, double fy, float out[4]) {
            // orientation -1: Core Graphics, bottom row at minimum y.
            if (orientation == -1) fy = 1 - fy;
            auto u = static_cast<long>(std::floor(fx * dw)), v = static_cast<long>(std::floor(fy * dh));
            u = std::clamp(u, 0L, static_cast<long>(dw) - 1);
            v = std::clamp(v, 0L, static_cast<long>(dh) - 1);
            long x = u, y = v, w = static_cast<long>(W), h = static_cast<long>(H);
            switch (orientation) {
                case 1:
                    x = w - 1 - u, y = h - 1 - v;
                    break;  // down
                case 2:
                    x = w - 1 - v, y = u;
                    break;  // left
                case 3:
                    x = v, y = h - 1 - u;
                    break;  // right
                case 4:
                    x = w - 1 - u, y = v;
                    break;  // up mirrored
                case 5:
                    x = u, y = h - 1 - v;
                    break;  // down mirrored
                case 6:
                    x = v, y = u;
                    break;  // left mirrored
                case 7:
                    x = w - 1 - v, y = h - 1 - u;
                    break;  // right mirrored
                default:
                    break;
            }
            auto p = image.pixelAt(static_cast<std::size_t>(x), static_cast<std::size_t>(y));
            out[0] = p.r / 255.f;
            out[1] = p.g / 255.f;
            out[2] = p.b / 255.f;
            out[3] = p.a / 255.f;
            return true;
        },
        _state.blend);
}

void CGContext::fillRect(CGRect rect) {
    UIColor c = _state.fill;
    auto a = static_cast<float>(c.alpha());
    float col[4] = {static_cast<float>(c.red()) * a, static_cast<float>(c.green()) * a,
                    static_cast<float>(c.blue()) * a, a};
    paint(
        rect,
        [&](double, double, float out[4]) {
            std::copy(col, col + 4, out);
            return true;
        },
        _state.blend);
}

void CGContext::clearRect(CGRect rect) {
    paint(
        rect,
        [](double, double, float out[4]) {
            std::fill(out, out + 4, 0.f);
            return true;
        },
        kCGBlendModeCopy);
}

std::shared_ptr<CGImage> CGContext::makeImage() const {
    std::vector<std::uint8_t> copy(_data, _data + _bytesPerRow * _height);
    return std::make_shared<CGImage>(_width, _height, 32, _bytesPerRow, _bitmapInfo, std::move(copy));
}

CGContextRef CGBitmapContextCreate(void* data, std::size_t width, std::size_t height, std::size_t bitsPerComponent,
                                   std::size_t bytesPerRow, std::uint32_t bitmapInfo) {
    if (width == 0 || height == 0 || bitsPerComponent != 8) return nullptr;
    if (bytesPerRow == 0) bytesPerRow = width * 4;
    if (bytesPerRow < width * 4) return nullptr;
    if ((bitmapInfo & kCGBitmapAlphaInfoMask) == kCGImageAlphaNone) return nullptr;
    return std::make_shared<CGContext>(static_cast<std::uint8_t*>(data), width, height, bytesPerRow, bitmapInfo,
                                       CGAffineTransformMake(1, 0, 0, -1, 0, static_cast<CGFloat>(height)));
}
CGImageRef CGBitmapContextCreateImage(const CGContextRef& c) { return c ? c->makeImage() : nullptr; }
void* CGBitmapContextGetData(const CGContextRef& c) { return c ? c->data() : nullptr; }
void CGContextScaleCTM(const CGContextRef& c, CGFloat sx, CGFloat sy) {
    if (c) c->concatCTM(CGAffineTransformMakeScale(sx, sy));
}
void CGContextTranslateCTM(const CGContextRef& c, CGFloat tx, CGFloat ty) {
    if (c) c->concatCTM(CGAffineTransformMakeTranslation(tx, ty));
}
void CGContextRotateCTM(const CGContextRef& c, CGFloat angle) {
    if (c) c->concatCTM(CGAffineTransformMakeRotation(angle));
}
void CGContextConcatCTM(const CGContextRef& c, const CGAffineTransform& t) {
    if (c) c->concatCTM(t);
}
CGAffineTransform CGContextGetCTM(const CGContextRef& c) { return c ? c->ctm() : CGAffineTransformIdentity; }
void CGContextSaveGState(const CGContextRef& c) {
    if (c) c->saveGState();
}
void CGContextRestoreGState(const CGContextRef& c) {
    if (c) c->restoreGState();
}
void CGContextSetAlpha(const CGContextRef& c, CGFloat alpha) {
    if (c) c->setAlpha(alpha);
}
void CGContextSetBlendMode(const CGContextRef& c, CGBlendMode mode) {
    if (c) c->setBlendMode(mode);
}
void CGContextSetInterpolationQuality(const CGContextRef& c, CGInterpolationQuality q) {
    if (c) c->setInterpolationQuality(q);
}
void CGContextSetFillColorWithColor(const CGContextRef& c, const UIColor& color) {
    if (c) c->setFillColor(color);
}
void CGContextFillRect(const CGContextRef& c, CGRect rect) {
    if (c) c->fillRect(rect);
}
void CGContextClearRect(const CGContextRef& c, CGRect rect) {
    if (c) c->clearRect(rect);
}
void CGContextDrawImage(const CGContextRef& c, CGRect rect, const CGImageRef& image) {
    if (c && image) c->drawImage(rect, *image);
}
