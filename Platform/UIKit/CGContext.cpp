/*
 * Implements a Core Graphics style drawing context over either a 32-bit pixel buffer or a borrowed
 * Cairo context. All drawing settings live in one State value; saveGState pushes it on a stack,
 * and for a Cairo target it also issues a matching cairo_save so both stacks stay in step. Path
 * elements keep the CTM in force when they were added, and replayPath feeds them to Cairo one
 * element at a time. On a bitmap, rectangle fills and image draws are rasterised directly by paint
 * and blendPixel. Shapes go through drawWithCairo, which for bitmaps records the drawing, renders
 * it into a scratch surface and blends it in pixel by pixel.
 */
#include "CGContext.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <cairo.h>

#include "Render/CairoDrawing.h"

// With no caller buffer, the context owns a zero-filled buffer of bytesPerRow * height bytes, so
// it starts fully transparent. _owned is never resized afterwards, which keeps _data valid for the
// context's life.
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

// Borrows the renderer's Cairo context. The user space is whatever matrix the target already has,
// so the starting CTM is read back from Cairo rather than passed in.
CGContext::CGContext(cairo_t* target) : _cairo(target) {
    if (!_cairo) return;
    // The reference keeps the target alive until detach. The cairo_save here is undone by the
    // final cairo_restore in detach, so the target gets back exactly the state it had on entry.
    cairo_reference(_cairo);
    cairo_save(_cairo);
    cairo_matrix_t m;
    cairo_get_matrix(_cairo, &m);
    _state.ctm = {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
}

CGContext::~CGContext() { detach(); }

// Does nothing for a bitmap context or a second time, because _cairo is null then. Afterwards
// every drawing call finds both _cairo and _data null and draws nothing.
void CGContext::detach() {
    if (!_cairo) return;
    // Each State still on _stack matches one cairo_save from saveGState. Restoring that many
    // times, plus once for the constructor's save, balances the target. For example, two unmatched
    // saveGState calls lead to three restores here.
    for (std::size_t i = 0; i < _stack.size(); ++i) cairo_restore(_cairo);
    cairo_restore(_cairo);
    cairo_destroy(_cairo);
    _cairo = nullptr;
    _stack.clear();
}

namespace {
cairo_matrix_t cairoMatrix(const CGAffineTransform& t) { return {t.a, t.b, t.c, t.d, t.tx, t.ty}; }

// Maps a blend mode to the Cairo operator used on a Cairo target. Every mode without a case here,
// Normal included, draws as plain OVER.
cairo_operator_t cairoOperator(CGBlendMode m) {
    switch (m) {
        case kCGBlendModeMultiply:
            return CAIRO_OPERATOR_MULTIPLY;
        case kCGBlendModeScreen:
            return CAIRO_OPERATOR_SCREEN;
        case kCGBlendModeClear:
            return CAIRO_OPERATOR_CLEAR;
        case kCGBlendModeCopy:
            return CAIRO_OPERATOR_SOURCE;
        case kCGBlendModeSourceIn:
            return CAIRO_OPERATOR_IN;
        case kCGBlendModeSourceOut:
            return CAIRO_OPERATOR_OUT;
        case kCGBlendModeSourceAtop:
            return CAIRO_OPERATOR_ATOP;
        case kCGBlendModeDestinationOver:
            return CAIRO_OPERATOR_DEST_OVER;
        case kCGBlendModeDestinationIn:
            return CAIRO_OPERATOR_DEST_IN;
        case kCGBlendModeDestinationOut:
            return CAIRO_OPERATOR_DEST_OUT;
        case kCGBlendModeDestinationAtop:
            return CAIRO_OPERATOR_DEST_ATOP;
        case kCGBlendModeXOR:
            return CAIRO_OPERATOR_XOR;
        default:
            return CAIRO_OPERATOR_OVER;
    }
}

// Replays a path whose elements carry their full transform to device space.
void replayPath(cairo_t* cr, const CGPath& path) {
    // Each element is added under its own matrix, so the caller's matrix is saved here and put
    // back at the end. The path built in between is unaffected by that, because Cairo stores path
    // points in device space.
    cairo_matrix_t saved;
    cairo_get_matrix(cr, &saved);
    cairo_new_path(cr);
    for (const auto& e : path.elements()) {
        // Close carries no coordinates, so it skips the matrix handling below.
        if (e.op == CGPath::Op::Close) {
            cairo_close_path(cr);
            continue;
        }
        cairo_matrix_t m = cairoMatrix(e.transform);
        // Cairo refuses a non-invertible matrix, so an element added under a CTM that collapses
        // space to a line or point is dropped rather than added.
        if (std::abs(m.xx * m.yy - m.xy * m.yx) < 1e-12) continue;  // collapsed: nothing to add
        // Switching to the element's matrix lets its coordinates be passed exactly as they were
        // given in user space.
        cairo_set_matrix(cr, &m);
        const CGFloat* v = e.v;
        switch (e.op) {
            case CGPath::Op::Move:
                cairo_move_to(cr, v[0], v[1]);
                break;
            case CGPath::Op::Line:
                cairo_line_to(cr, v[0], v[1]);
                break;
            case CGPath::Op::Quad: {
                double x0 = v[0], y0 = v[1];
                // The current point comes back in the element's user space, matching v. With no
                // current point, the curve starts at the control point itself.
                if (cairo_has_current_point(cr)) cairo_get_current_point(cr, &x0, &y0);
                // Converts the quadratic curve to a cubic one: each cubic control point lies two
                // thirds of the way from an end point toward the quadratic control point. Example:
                // start (0,0), control (3,3), end (6,0) gives controls (2,2) and (4,2).
                cairo_curve_to(cr, x0 + 2.0 / 3 * (v[0] - x0), y0 + 2.0 / 3 * (v[1] - y0),
                               v[2] + 2.0 / 3 * (v[0] - v[2]), v[3] + 2.0 / 3 * (v[1] - v[3]), v[2], v[3]);
                break;
            }
            case CGPath::Op::Curve:
                cairo_curve_to(cr, v[0], v[1], v[2], v[3], v[4], v[5]);
                break;
            case CGPath::Op::Arc:
                // The clockwise flag selects cairo_arc_negative, which sweeps through decreasing
                // angles. The other direction uses cairo_arc.
                if (e.clockwise)
                    cairo_arc_negative(cr, v[0], v[1], v[2], v[3], v[4]);
                else
                    cairo_arc(cr, v[0], v[1], v[2], v[3], v[4]);
                break;
            case CGPath::Op::Rect:
                cairo_rectangle(cr, v[0], v[1], v[2], v[3]);
                break;
            case CGPath::Op::Ellipse:
                // An ellipse with zero or negative width or height adds nothing. Otherwise a unit
                // circle is drawn under a translate and scale that fit it to the rectangle, and
                // the save/restore removes that scaling while keeping the added points.
                if (v[2] > 0 && v[3] > 0) {
                    cairo_new_sub_path(cr);
                    cairo_save(cr);
                    cairo_translate(cr, v[0] + v[2] / 2, v[1] + v[3] / 2);
                    cairo_scale(cr, v[2] / 2, v[3] / 2);
                    cairo_arc(cr, 0, 0, 1, 0, 2 * std::numbers::pi);
                    cairo_restore(cr);
                    cairo_close_path(cr);
                }
                break;
            case CGPath::Op::Close:
                break;
        }
    }
    cairo_set_matrix(cr, &saved);
}

// Builds a one-element path through the given CGPath adder, passing the CTM so the shape is stored
// with its device transform. This lets one-shot rectangle and ellipse calls share the path route
// with drawPath.
CGPath devicePath(void (CGPath::*add)(CGRect, const CGAffineTransform&), CGRect r, const CGAffineTransform& ctm) {
    CGPath p;
    (p.*add)(r, ctm);
    return p;
}
// True when the alpha byte comes before the colour bytes in each 4-byte pixel, which moves red to
// byte 1 and alpha to byte 0.
bool alphaFirst(std::uint32_t info) {
    auto a = info & kCGBitmapAlphaInfoMask;
    return a == kCGImageAlphaPremultipliedFirst || a == kCGImageAlphaFirst || a == kCGImageAlphaNoneSkipFirst;
}
// True when the pixel's fourth byte is not real alpha: blendPixel then reads that byte as opaque
// and always writes 255 to it.
bool noAlpha(std::uint32_t info) {
    auto a = info & kCGBitmapAlphaInfoMask;
    return a == kCGImageAlphaNoneSkipFirst || a == kCGImageAlphaNoneSkipLast || a == kCGImageAlphaNone;
}
}  // namespace

// Composites one premultiplied source colour s, with components in 0..1, onto the 4-byte pixel at
// p, following the bitmap's byte order.
void CGContext::blendPixel(std::uint8_t* p, const float s[4], CGBlendMode mode) const {
    int ri = 0, gi = 1, bi = 2, ai = 3;
    if (alphaFirst(_bitmapInfo)) ri = 1, gi = 2, bi = 3, ai = 0;
    // The destination is taken as stored, with no unpremultiply, so both operands of the blend are
    // premultiplied.
    float d[4] = {p[ri] / 255.f, p[gi] / 255.f, p[bi] / 255.f, noAlpha(_bitmapInfo) ? 1.f : p[ai] / 255.f};
    float sa = s[3], da = d[3];
    // The defaults are source-over: Normal and every unlisted mode use out = s + d * (1 - sa).
    // Example: s = (0.5,0,0,0.5) over opaque blue d = (0,0,1,1) gives (0.5,0,0.5,1).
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
    // The same two factors apply to all four channels, alpha included, so each Porter-Duff mode is
    // a single line of arithmetic.
    for (int i = 0; i < 4; ++i) out[i] = s[i] * fa + d[i] * fb;
    // Multiply and Screen replace only the colour channels. Their alpha is the source-over result
    // computed just above.
    if (mode == kCGBlendModeMultiply)
        for (int i = 0; i < 3; ++i) out[i] = s[i] * d[i] + s[i] * (1 - da) + d[i] * (1 - sa);
    if (mode == kCGBlendModeScreen)
        for (int i = 0; i < 3; ++i) out[i] = s[i] + d[i] - s[i] * d[i];
    // Clamps to 0..1 and rounds to the nearest byte. Example: 0.5 becomes lround(127.5), which is
    // 128.
    auto to8 = [](float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.f, 1.f) * 255)); };
    p[ri] = to8(out[0]);
    p[gi] = to8(out[1]);
    p[bi] = to8(out[2]);
    p[ai] = noAlpha(_bitmapInfo) ? 255 : to8(out[3]);
}

// Rasterises a user-space rectangle directly into the bitmap. For each covered pixel, sample is
// called with the pixel centre's position as fractions of the rectangle, in [0,1). It returns
// false to leave that pixel unchanged.
template <typename Sample>
void CGContext::paint(CGRect rect, Sample&& sample, CGBlendMode mode) {
    rect = CGRectStandardize(rect);
    if (CGRectIsEmpty(rect)) return;
    // dev bounds the transformed rectangle in device space. Its corners are rounded outward and
    // clamped to the bitmap, giving the pixel loop range.
    CGRect dev = CGRectApplyAffineTransform(rect, _state.ctm);
    CGAffineTransform inv = CGAffineTransformInvert(_state.ctm);
    long x0 = std::max(0L, static_cast<long>(std::floor(dev.origin.x)));
    long y0 = std::max(0L, static_cast<long>(std::floor(dev.origin.y)));
    long x1 = std::min(static_cast<long>(_width), static_cast<long>(std::ceil(CGRectGetMaxX(dev))));
    long y1 = std::min(static_cast<long>(_height), static_cast<long>(std::ceil(CGRectGetMaxY(dev))));
    // Only the clip's bounding box limits this loop. An empty or null clip box means nothing is
    // drawn at all.
    if (!CGRectIsInfinite(_state.clipBox)) {
        CGRect c = _state.clipBox;
        if (CGRectIsNull(c) || CGRectIsEmpty(c)) return;
        x0 = std::max(x0, static_cast<long>(std::floor(c.origin.x)));
        y0 = std::max(y0, static_cast<long>(std::floor(c.origin.y)));
        x1 = std::min(x1, static_cast<long>(std::ceil(CGRectGetMaxX(c))));
        y1 = std::min(y1, static_cast<long>(std::ceil(CGRectGetMaxY(c))));
    }
    for (long y = y0; y < y1; ++y)
        for (long x = x0; x < x1; ++x) {
            // Each pixel centre is mapped back to user space and tested against the half-open
            // rectangle, so a rotated rectangle covers only its own pixels and not its whole
            // bounding box. Example: with an identity CTM and rect x from 2.5 to 5.5, pixels 2 to
            // 4 are painted; pixel 5, with centre 5.5, is not.
            CGPoint u = CGPointApplyAffineTransform({x + 0.5, y + 0.5}, inv);
            if (u.x < rect.origin.x || u.x >= CGRectGetMaxX(rect) || u.y < rect.origin.y || u.y >= CGRectGetMaxY(rect))
                continue;
            float s[4];
            if (!sample((u.x - rect.origin.x) / rect.size.width, (u.y - rect.origin.y) / rect.size.height, s)) continue;
            // Scaling all four channels by the state alpha keeps the sample premultiplied.
            for (float& v : s) v *= static_cast<float>(_state.alpha);
            // Pixels are 4 bytes each, at x * 4 within a row that is _bytesPerRow bytes long.
            blendPixel(_data + y * _bytesPerRow + x * 4, s, mode);
        }
}

// Orientation -1 is the Core Graphics case. Both paths flip it vertically, so the image's first
// row lands at the rectangle's maximum y.
void CGContext::drawImage(CGRect rect, const CGImage& image) {
    drawImageUpright(CGRectMake(rect.origin.x, rect.origin.y, rect.size.width, rect.size.height), image, -1);
}

void CGContext::drawImageUpright(CGRect rect, const CGImage& image, int orientation) {
    std::size_t W = image.width(), H = image.height();
    if (W == 0 || H == 0) return;
    // Orientations 2, 3, 6 and 7 turn the image a quarter turn, so the displayed grid is H by W.
    // Example: a 4x2 image shown left is drawn as a 2x4 grid.
    bool swap = orientation == 2 || orientation == 3 || orientation == 6 || orientation == 7;
    double dw = swap ? H : W, dh = swap ? W : H;
    if (_cairo) return drawImageWithCairo(rect, image, orientation, dw, dh);
    paint(
        rect,
        [&](double fx, double fy, float out[4]) {
            // orientation -1: Core Graphics, bottom row at minimum y.
            if (orientation == -1) fy = 1 - fy;
            // Takes the nearest pixel. The clamps keep u and v inside the grid when fx or fy
            // rounds up to exactly 1.
            auto u = static_cast<long>(std::floor(fx * dw)), v = static_cast<long>(std::floor(fy * dh));
            u = std::clamp(u, 0L, static_cast<long>(dw) - 1);
            v = std::clamp(v, 0L, static_cast<long>(dh) - 1);
            long x = u, y = v, w = static_cast<long>(W), h = static_cast<long>(H);
            // Turns grid cell (u,v) into the bitmap pixel it shows. Example: for a 4x2 image at
            // orientation 2, cell (0,0) reads pixel (3,0), and cell (1,3) reads pixel (0,1).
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

// Draws the image on a Cairo target as a surface pattern, so Cairo handles filtering and clipping.
// The pattern matrix maps user space straight to bitmap pixels, reaching the same pixels as the
// per-pixel mapping in drawImageUpright.
void CGContext::drawImageWithCairo(CGRect rect, const CGImage& image, int orientation, double dw, double dh) {
    rect = CGRectStandardize(rect);
    if (CGRectIsEmpty(rect)) return;
    auto W = static_cast<double>(image.width()), H = static_cast<double>(image.height());
    // User space to the displayed grid (u, v), then to the bitmap's pixels.
    cairo_matrix_t toGrid, toPixels, m;
    // For -1 the grid row v runs from dh down to 0 as user y goes from the rectangle's minimum to
    // its maximum. For any other orientation it runs from 0 up to dh.
    double sy = orientation == -1 ? -dh / rect.size.height : dh / rect.size.height;
    double oy = orientation == -1 ? dh + rect.origin.y * dh / rect.size.height : -rect.origin.y * dh / rect.size.height;
    cairo_matrix_init(&toGrid, dw / rect.size.width, 0, 0, sy, -rect.origin.x * dw / rect.size.width, oy);
    switch (orientation) {
        case 1:  // x = W - u, y = H - v
            // At a pixel centre u + 0.5, the result W - u - 0.5 lands in pixel W - 1 - u, the same
            // pixel that paint picks for orientation 1.
            cairo_matrix_init(&toPixels, -1, 0, 0, -1, W, H);
            break;
        case 2:
            cairo_matrix_init(&toPixels, 0, 1, -1, 0, W, 0);
            break;
        case 3:
            cairo_matrix_init(&toPixels, 0, -1, 1, 0, 0, H);
            break;
        case 4:
            cairo_matrix_init(&toPixels, -1, 0, 0, 1, W, 0);
            break;
        case 5:
            cairo_matrix_init(&toPixels, 1, 0, 0, -1, 0, H);
            break;
        case 6:
            cairo_matrix_init(&toPixels, 0, 1, 1, 0, 0, 0);
            break;
        case 7:
            cairo_matrix_init(&toPixels, 0, -1, -1, 0, W, H);
            break;
        default:
            cairo_matrix_init_identity(&toPixels);
            break;
    }
    // Cairo applies toGrid first and then toPixels, giving one matrix from user space to bitmap
    // pixels.
    cairo_matrix_multiply(&m, &toGrid, &toPixels);
    cairo_surface_t* surface = detail::createCairoSurface(image);
    if (!surface) return;
    bool nearest = _state.interpolation == kCGInterpolationNone;
    drawWithCairo([&](cairo_t* cr) {
        cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface);
        cairo_pattern_set_matrix(pattern, &m);
        // PAD repeats the edge pixels when filtering samples outside the bitmap, so the
        // rectangle's borders do not fade toward transparency.
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
        // Interpolation None gives hard-edged nearest-pixel sampling. Every other quality setting
        // uses Cairo's GOOD filter.
        cairo_pattern_set_filter(pattern, nearest ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
        cairo_rectangle(cr, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
        cairo_set_source(cr, pattern);
        cairo_fill(cr);
        cairo_pattern_destroy(pattern);
    });
    // The surface is released only after drawWithCairo has run the callback, which draws straight
    // away.
    cairo_surface_destroy(surface);
}

void CGContext::fillRect(CGRect rect) {
    if (_cairo) return shapeWithCairo(devicePath(&CGPath::addRect, rect, _state.ctm), kCGPathFill);
    // On a bitmap the fill is rasterised by paint, with no Cairo round trip. The colour is
    // premultiplied once here. Example: red at alpha 0.5 becomes (0.5,0,0,0.5).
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
    // The CLEAR operator set inside the callback replaces the operator drawWithCairo chose from
    // the blend mode, so the rectangle is cleared whatever blend mode is set.
    if (_cairo) {
        CGPath path = devicePath(&CGPath::addRect, rect, _state.ctm);
        return drawWithCairo([&](cairo_t* cr) {
            replayPath(cr, path);
            cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
            cairo_fill(cr);
        });
    }
    // Copy with a zero source writes 0 to every channel, regardless of the state's blend mode.
    // Only the state alpha scales the source, and a zero source stays zero.
    paint(
        rect,
        [](double, double, float out[4]) {
            std::fill(out, out + 4, 0.f);
            return true;
        },
        kCGBlendModeCopy);
}

// Strokes and ellipses always use the Cairo path, which reaches a bitmap context through
// drawIntoBitmap.
void CGContext::strokeRect(CGRect rect) {
    shapeWithCairo(devicePath(&CGPath::addRect, rect, _state.ctm), kCGPathStroke);
}

void CGContext::fillEllipseInRect(CGRect rect) {
    shapeWithCairo(devicePath(&CGPath::addEllipseInRect, rect, _state.ctm), kCGPathFill);
}

void CGContext::strokeEllipseInRect(CGRect rect) {
    shapeWithCairo(devicePath(&CGPath::addEllipseInRect, rect, _state.ctm), kCGPathStroke);
}

void CGContext::drawPath(CGPathDrawingMode mode) {
    // The current path is consumed even when nothing ends up drawn. clear() puts the moved-from
    // _path back into a known empty state.
    CGPath path = std::move(_path);
    _path.clear();
    shapeWithCairo(path, mode);
}

void CGContext::shapeWithCairo(const CGPath& path, CGPathDrawingMode mode) {
    if (path.isEmpty()) return;
    // Every mode except Stroke fills, and three modes stroke, so FillStroke and EOFillStroke do
    // both, filling first.
    bool fill = mode != kCGPathStroke,
         stroke = mode == kCGPathStroke || mode == kCGPathFillStroke || mode == kCGPathEOFillStroke;
    bool evenOdd = mode == kCGPathEOFill || mode == kCGPathEOFillStroke;
    const State& st = _state;
    drawWithCairo([&](cairo_t* cr) {
        replayPath(cr, path);
        if (fill) {
            cairo_set_fill_rule(cr, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
            detail::setCairoColor(cr, st.fill);
            // fill_preserve keeps the path so the stroke that follows outlines the same shape.
            if (stroke)
                cairo_fill_preserve(cr);
            else
                cairo_fill(cr);
        }
        // A line width of zero or less skips the stroke. The width is in user space, because
        // replayPath restores the CTM matrix before stroking, so it scales with the CTM.
        if (stroke && st.lineWidth > 0) {
            cairo_set_line_width(cr, st.lineWidth);
            cairo_set_line_cap(cr, st.cap == kCGLineCapRound    ? CAIRO_LINE_CAP_ROUND
                                   : st.cap == kCGLineCapSquare ? CAIRO_LINE_CAP_SQUARE
                                                                : CAIRO_LINE_CAP_BUTT);
            cairo_set_line_join(cr, st.join == kCGLineJoinRound   ? CAIRO_LINE_JOIN_ROUND
                                    : st.join == kCGLineJoinBevel ? CAIRO_LINE_JOIN_BEVEL
                                                                  : CAIRO_LINE_JOIN_MITER);
            cairo_set_miter_limit(cr, st.miterLimit);
            detail::setCairoColor(cr, st.stroke);
            cairo_stroke(cr);
        }
    });
}

void CGContext::saveGState() {
    // _stack and the Cairo save stack grow together. detach depends on this to know how many
    // restores are owed.
    _stack.push_back(_state);
    if (_cairo) cairo_save(_cairo);
}

void CGContext::restoreGState() {
    // An unmatched restore is ignored, and the Cairo target is left untouched too, so the two
    // stacks never drift apart.
    if (_stack.empty()) return;
    _state = _stack.back();
    _stack.pop_back();
    if (_cairo) cairo_restore(_cairo);
}

void CGContext::concatCTM(const CGAffineTransform& t) {
    // The new transform applies before the current one. Example: with a CTM that scales by 2,
    // concatenating a translation by 10 in x moves later drawing 20 device pixels.
    _state.ctm = CGAffineTransformConcat(t, _state.ctm);
    if (_cairo) {
        cairo_matrix_t m = cairoMatrix(_state.ctm);
        // Cairo refuses a non-invertible matrix, so the target keeps its previous matrix.
        // drawWithCairo then draws nothing while _state.ctm stays collapsed.
        if (std::abs(m.xx * m.yy - m.xy * m.yx) > 1e-12) cairo_set_matrix(_cairo, &m);
    }
}

void CGContext::clipToRect(CGRect rect) {
    // For a Cairo target the clip lives in Cairo's own state and is undone by cairo_restore. For a
    // bitmap it is stored in _state, so restoreGState undoes it.
    CGPath path = devicePath(&CGPath::addRect, rect, _state.ctm);
    if (_cairo) {
        replayPath(_cairo, path);
        cairo_clip(_cairo);
        return;
    }
    // clipBox stays a device-space box. The rectangle path is also kept, so drawIntoBitmap can
    // clip Cairo drawing to its exact shape.
    CGRect box = CGRectApplyAffineTransform(CGRectStandardize(rect), _state.ctm);
    _state.clipBox = CGRectIntersection(_state.clipBox, box);
    _state.clips.emplace_back(std::move(path), false);
}

void CGContext::clip(bool evenOdd) {
    CGPath path = std::move(_path);
    _path.clear();
    if (_cairo) {
        replayPath(_cairo, path);
        cairo_set_fill_rule(_cairo, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        cairo_clip(_cairo);
        // Puts back the default winding rule so later fills on the target are not affected by an
        // even-odd clip.
        cairo_set_fill_rule(_cairo, CAIRO_FILL_RULE_WINDING);
        return;
    }
    CGRect box = path.boundingBox();
    // An empty path has a null bounding box and clips everything away, because it turns clipBox
    // into CGRectZero.
    _state.clipBox = CGRectIsNull(box) ? CGRectZero : CGRectIntersection(_state.clipBox, box);
    _state.clips.emplace_back(std::move(path), evenOdd);
}

CGRect CGContext::clipBoundingBox() const {
    CGAffineTransform inv = CGAffineTransformInvert(_state.ctm);
    // The Cairo target's current matrix is kept in step with the CTM by concatCTM, so the extents
    // need no further mapping.
    if (_cairo) {
        double x0, y0, x1, y1;
        cairo_clip_extents(_cairo, &x0, &y0, &x1, &y1);
        // Cairo's extents are in its user space, which is this context's.
        return CGRectMake(x0, y0, x1 - x0, y1 - y0);
    }
    // An infinite clip box is cut to the bitmap's bounds and then mapped back through the inverse
    // CTM. Example: a 100x50 bitmap with a y-up CTM and no clip gives (0,0,100,50) in user space.
    CGRect device = CGRectIntersection(_state.clipBox,
                                       CGRectMake(0, 0, static_cast<CGFloat>(_width), static_cast<CGFloat>(_height)));
    if (CGRectIsNull(device)) return CGRectNull;
    return CGRectApplyAffineTransform(device, inv);
}

void CGContext::drawWithCairo(const std::function<void(cairo_t*)>& draw) {
    if (!draw) return;
    if (!_cairo) {
        if (_data) drawIntoBitmap(draw);
        return;
    }
    cairo_matrix_t m = cairoMatrix(_state.ctm);
    // A non-invertible CTM would put the target into an error state, so nothing is drawn at all.
    if (std::abs(m.xx * m.yy - m.xy * m.yx) < 1e-12) return;  // collapsed: nothing shows
    cairo_t* cr = _cairo;
    cairo_save(cr);
    // With alpha below 1 the drawing goes into a group first, so overlapping parts of one drawing
    // are faded together once instead of each separately. The blend mode is applied when the group
    // is painted.
    bool group = _state.alpha < 1;
    if (group) {
        cairo_push_group(cr);
    } else {
        cairo_set_operator(cr, cairoOperator(_state.blend));
    }
    draw(cr);
    if (group) {
        cairo_pop_group_to_source(cr);
        cairo_set_operator(cr, cairoOperator(_state.blend));
        cairo_paint_with_alpha(cr, std::max(0.0, _state.alpha));
    }
    // Undoes the cairo_save above, which also discards anything the callback changed in the Cairo
    // state.
    cairo_restore(cr);
}

void CGContext::drawIntoBitmap(const std::function<void(cairo_t*)>& draw) {
    // Record first: the drawing's extent sizes the scratch surface.
    cairo_surface_t* recording = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
    cairo_t* cr = cairo_create(recording);
    // Stored clip paths carry their own transforms, so they are applied under the recording
    // surface's initial matrix, before the CTM is set.
    for (const auto& [path, evenOdd] : _state.clips) {
        replayPath(cr, path);
        cairo_set_fill_rule(cr, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        cairo_clip(cr);
    }
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    // The matrix is set only after the clips. Under a collapsed CTM the callback is never run and
    // the recording stays empty.
    cairo_matrix_t m = cairoMatrix(_state.ctm);
    if (std::abs(m.xx * m.yy - m.xy * m.yx) > 1e-12) {
        cairo_set_matrix(cr, &m);
        draw(cr);
    }
    cairo_destroy(cr);
    double ex, ey, ew, eh;
    // The ink extents bound only pixels actually painted, so the scratch surface is just as large
    // as the drawing, cut to the bitmap and the clip box.
    cairo_recording_surface_ink_extents(recording, &ex, &ey, &ew, &eh);
    CGRect area = CGRectIntersection(CGRectMake(ex, ey, ew, eh),
                                     CGRectMake(0, 0, static_cast<CGFloat>(_width), static_cast<CGFloat>(_height)));
    area = CGRectIntersection(area, _state.clipBox);
    if (CGRectIsNull(area) || CGRectIsEmpty(area)) {
        cairo_surface_destroy(recording);
        return;
    }
    // Rounds the area outward to whole pixels. Example: extents (3.2, 4.7, 5, 2) give x 3..9 and y
    // 4..7, a 6x3 scratch surface.
    int x0 = static_cast<int>(std::floor(area.origin.x)), y0 = static_cast<int>(std::floor(area.origin.y));
    int x1 = static_cast<int>(std::ceil(CGRectGetMaxX(area))), y1 = static_cast<int>(std::ceil(CGRectGetMaxY(area)));
    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, x1 - x0, y1 - y0);
    if (cairo_surface_status(scratch) == CAIRO_STATUS_SUCCESS) {
        cairo_t* sc = cairo_create(scratch);
        // The offset puts device pixel (x,y) at scratch pixel (x - x0, y - y0), which the loop
        // below reads back.
        cairo_set_source_surface(sc, recording, -x0, -y0);
        cairo_paint(sc);
        cairo_destroy(sc);
        cairo_surface_flush(scratch);
        const unsigned char* pixels = cairo_image_surface_get_data(scratch);
        int stride = cairo_image_surface_get_stride(scratch);
        auto alpha = static_cast<float>(std::clamp(_state.alpha, 0.0, 1.0));
        for (int y = y0; y < y1; ++y) {
            const auto* row =
                reinterpret_cast<const std::uint32_t*>(pixels + static_cast<std::ptrdiff_t>(y - y0) * stride);
            for (int x = x0; x < x1; ++x) {
                std::uint32_t v = row[x - x0];
                // Cairo's ARGB32 stores premultiplied pixels as native 32-bit words with alpha in
                // the top byte. Fully transparent pixels are skipped, so the blend mode is applied
                // only where the drawing left ink.
                if ((v >> 24) == 0) continue;
                // The state alpha is applied here, because drawWithCairo's group path is used only
                // for Cairo targets.
                float src[4] = {static_cast<float>((v >> 16) & 0xFF) / 255.f * alpha,
                                static_cast<float>((v >> 8) & 0xFF) / 255.f * alpha,
                                static_cast<float>(v & 0xFF) / 255.f * alpha,
                                static_cast<float>(v >> 24) / 255.f * alpha};
                blendPixel(_data + static_cast<std::size_t>(y) * _bytesPerRow + static_cast<std::size_t>(x) * 4, src,
                           _state.blend);
            }
        }
    }
    cairo_surface_destroy(scratch);
    cairo_surface_destroy(recording);
}

// A Cairo context has no pixel buffer and yields null. Otherwise every row is copied, padding
// included, so later drawing does not change the image.
std::shared_ptr<CGImage> CGContext::makeImage() const {
    if (!_data) return nullptr;
    std::vector<std::uint8_t> copy(_data, _data + _bytesPerRow * _height);
    return std::make_shared<CGImage>(_width, _height, 32, _bytesPerRow, _bitmapInfo, std::move(copy));
}

CGContextRef CGBitmapContextCreate(void* data, std::size_t width, std::size_t height, std::size_t bitsPerComponent,
                                   std::size_t bytesPerRow, std::uint32_t bitmapInfo) {
    // Only 8 bits per component is accepted. A bytesPerRow of 0 is replaced with the tightly
    // packed width * 4, and any smaller value is rejected.
    if (width == 0 || height == 0 || bitsPerComponent != 8) return nullptr;
    if (bytesPerRow == 0) bytesPerRow = width * 4;
    if (bytesPerRow < width * 4) return nullptr;
    // Alpha-none layouts are rejected, while the skip-first and skip-last layouts are accepted and
    // handled by noAlpha.
    if ((bitmapInfo & kCGBitmapAlphaInfoMask) == kCGImageAlphaNone) return nullptr;
    // The base CTM flips y so user space is y-up. Example: with height 100, user point (0,10)
    // lands on device row 90.
    return std::make_shared<CGContext>(static_cast<std::uint8_t*>(data), width, height, bytesPerRow, bitmapInfo,
                                       CGAffineTransformMake(1, 0, 0, -1, 0, static_cast<CGFloat>(height)));
}
// Each wrapper does nothing, or returns a neutral value, when given a null context.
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
// Drawing needs both the context and the image to be non-null.
void CGContextDrawImage(const CGContextRef& c, CGRect rect, const CGImageRef& image) {
    if (c && image) c->drawImage(rect, *image);
}
void CGContextSetStrokeColorWithColor(const CGContextRef& c, const UIColor& color) {
    if (c) c->setStrokeColor(color);
}
void CGContextSetRGBFillColor(const CGContextRef& c, CGFloat r, CGFloat g, CGFloat b, CGFloat a) {
    if (c) c->setFillColor(UIColor(r, g, b, a));
}
void CGContextSetRGBStrokeColor(const CGContextRef& c, CGFloat r, CGFloat g, CGFloat b, CGFloat a) {
    if (c) c->setStrokeColor(UIColor(r, g, b, a));
}
void CGContextSetLineWidth(const CGContextRef& c, CGFloat width) {
    if (c) c->setLineWidth(width);
}
void CGContextSetLineCap(const CGContextRef& c, CGLineCap cap) {
    if (c) c->setLineCap(cap);
}
void CGContextSetLineJoin(const CGContextRef& c, CGLineJoin join) {
    if (c) c->setLineJoin(join);
}
void CGContextClipToRect(const CGContextRef& c, CGRect rect) {
    if (c) c->clipToRect(rect);
}
void CGContextClip(const CGContextRef& c) {
    if (c) c->clip(false);
}
void CGContextEOClip(const CGContextRef& c) {
    if (c) c->clip(true);
}
CGRect CGContextGetClipBoundingBox(const CGContextRef& c) { return c ? c->clipBoundingBox() : CGRectNull; }
void CGContextBeginPath(const CGContextRef& c) {
    if (c) c->beginPath();
}
void CGContextMoveToPoint(const CGContextRef& c, CGFloat x, CGFloat y) {
    if (c) c->moveTo({x, y});
}
void CGContextAddLineToPoint(const CGContextRef& c, CGFloat x, CGFloat y) {
    if (c) c->addLineTo({x, y});
}
void CGContextAddQuadCurveToPoint(const CGContextRef& c, CGFloat cpx, CGFloat cpy, CGFloat x, CGFloat y) {
    if (c) c->addQuadCurveTo({cpx, cpy}, {x, y});
}
void CGContextAddCurveToPoint(const CGContextRef& c, CGFloat cp1x, CGFloat cp1y, CGFloat cp2x, CGFloat cp2y, CGFloat x,
                              CGFloat y) {
    if (c) c->addCurveTo({cp1x, cp1y}, {cp2x, cp2y}, {x, y});
}
void CGContextAddArc(const CGContextRef& c, CGFloat x, CGFloat y, CGFloat radius, CGFloat startAngle, CGFloat endAngle,
                     int clockwise) {
    if (c) c->addArc({x, y}, radius, startAngle, endAngle, clockwise != 0);
}
void CGContextAddRect(const CGContextRef& c, CGRect rect) {
    if (c) c->addRect(rect);
}
void CGContextAddEllipseInRect(const CGContextRef& c, CGRect rect) {
    if (c) c->addEllipseInRect(rect);
}
void CGContextAddPath(const CGContextRef& c, const CGPathRef& path) {
    if (c && path) c->addPath(*path);
}
void CGContextClosePath(const CGContextRef& c) {
    if (c) c->closePath();
}
void CGContextFillPath(const CGContextRef& c) {
    if (c) c->drawPath(kCGPathFill);
}
void CGContextEOFillPath(const CGContextRef& c) {
    if (c) c->drawPath(kCGPathEOFill);
}
void CGContextStrokePath(const CGContextRef& c) {
    if (c) c->drawPath(kCGPathStroke);
}
void CGContextDrawPath(const CGContextRef& c, CGPathDrawingMode mode) {
    if (c) c->drawPath(mode);
}
void CGContextStrokeRect(const CGContextRef& c, CGRect rect) {
    if (c) c->strokeRect(rect);
}
// The width is set inside a save/restore pair, so it does not outlast this one stroke.
void CGContextStrokeRectWithWidth(const CGContextRef& c, CGRect rect, CGFloat width) {
    if (!c) return;
    c->saveGState();
    c->setLineWidth(width);
    c->strokeRect(rect);
    c->restoreGState();
}
void CGContextFillEllipseInRect(const CGContextRef& c, CGRect rect) {
    if (c) c->fillEllipseInRect(rect);
}
void CGContextStrokeEllipseInRect(const CGContextRef& c, CGRect rect) {
    if (c) c->strokeEllipseInRect(rect);
}
// Null for a bitmap context, and also once the Cairo context has been detached.
cairo_t* CGContextGetCairoTarget(const CGContextRef& c) { return c ? c->cairoTarget() : nullptr; }
