/*
 * Blurs a bitmap with Stack Blur, a moving-window blur with triangle weights. stackBlur gets the
 * image's pixels into a 32-bit-per-pixel buffer, redrawing them through normalize when needed. It
 * wraps the buffer in a bitmap context and blurs the buffer in place with applyStackBlurToBuffer.
 * It then takes a new image from that context. The blur makes two passes: rows go into three byte
 * planes, and columns are read from those planes and written back into the pixels.
 */
#include "UIImage+StackBlur.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <new>
#include <vector>

#include "UIKit/CGContext.h"

// The context size is the image's size in points, truncated to whole pixels, with 4 bytes per row
// pixel. A context that cannot be created gives nothing.
std::shared_ptr<UIImage> normalize(const UIImage& image) {
    CGSize size = image.size();
    auto w = static_cast<std::size_t>(size.width), h = static_cast<std::size_t>(size.height);
    auto context = CGBitmapContextCreate(nullptr, w, h, 8, w * 4, kCGImageAlphaPremultipliedLast);
    if (!context) return nullptr;
    CGContextSetInterpolationQuality(context, kCGInterpolationDefault);
    CGContextDrawImage(context, CGRectMake(0, 0, static_cast<CGFloat>(w), static_cast<CGFloat>(h)), image.CGImage());
    return UIImage::imageWithCGImage(CGBitmapContextCreateImage(context));
}

std::shared_ptr<UIImage> stackBlur(const std::shared_ptr<UIImage>& image, unsigned radius) {
    if (!image) return nullptr;
    CGSize size = image->size();
    if (radius == 0 || size.width == 0 || size.height == 0) return image;
    CGImageRef bitmap = image->CGImage();
    if (!bitmap) return nullptr;
    // Only 4-byte pixels can be walked by the blur, so other layouts are redrawn first.
    if (bitmap->bitsPerPixel() != 32) {
        auto prepared = normalize(*image);
        if (!prepared) return nullptr;
        bitmap = prepared->CGImage();
    }
    // The blur takes int sizes, so larger bitmaps are refused rather than truncated.
    if (bitmap->width() > static_cast<std::size_t>(std::numeric_limits<int>::max()) ||
        bitmap->height() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return nullptr;
    std::vector<std::uint8_t> buffer;
    try {
        buffer = bitmap->data();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    // The context is created over the copied buffer before the blur runs, so the image taken from
    // it at the end shows the blurred bytes.
    auto context = CGBitmapContextCreate(buffer.data(), bitmap->width(), bitmap->height(), 8, bitmap->bytesPerRow(),
                                         bitmap->bitmapInfo());
    if (!context) return nullptr;
    if (!applyStackBlurToBuffer(buffer.data(), static_cast<int>(bitmap->width()), static_cast<int>(bitmap->height()),
                                radius, bitmap->bytesPerRow()))
        return nullptr;
    return UIImage::imageWithCGImage(CGBitmapContextCreateImage(context));
}

// Every failure returns before the first write to pix. That is what keeps the buffer untouched on
// false.
bool applyStackBlurToBuffer(std::uint8_t* pix, int width, int height, unsigned radius, std::size_t bytesPerRow) {
    if (!pix || width <= 0 || height <= 0) return false;
    if (radius == 0) return true;
    // r is the radius after clamping; wm and hm are the last column and last row, used to clamp
    // reads at the edges.
    const long r = std::min(radius, kMaxStackBlurRadius);
    const long w = width, h = height, wm = w - 1, hm = h - 1, r1 = r + 1;
    const auto uw = static_cast<std::size_t>(w), uh = static_cast<std::size_t>(h);
    // These checks guard the products w x 4 and w x h against size_t overflow before they are used
    // as sizes.
    if (uw > std::numeric_limits<std::size_t>::max() / 4) return false;
    const std::size_t stride = bytesPerRow ? bytesPerRow : uw * 4;
    if (stride < uw * 4) return false;
    if (uh > std::numeric_limits<std::size_t>::max() / uw) return false;
    const std::size_t wh = uw * uh;
    const long div = 2 * r + 1;
    // divsum is (r+1)^2, the sum of the triangle weights. For r = 1, div is 3 and the weights 1,
    // 2, 1 add to 4.
    const long divsum = ((div + 1) / 2) * ((div + 1) / 2);

    // Averages never exceed 255: the planes and the division table hold bytes.
    std::vector<std::uint8_t> rr, gg, bb, dv;
    std::vector<long> vmin, stack;
    try {
        rr.assign(wh, 0);
        gg.assign(wh, 0);
        bb.assign(wh, 0);
        dv.resize(static_cast<std::size_t>(256 * divsum));
        vmin.assign(static_cast<std::size_t>(std::max(w, h)), 0);
        stack.assign(static_cast<std::size_t>(div * 3), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The largest weighted sum is 255 x divsum, so this table maps every reachable sum to sum /
    // divsum without dividing per pixel.
    for (long i = 0; i < 256 * divsum; ++i) dv[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i / divsum);

    auto pixel = [&](long x, long y) {
        return pix + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 4;
    };
    auto slot = [&](long i) { return stack.data() + i * 3; };

    // Rows.
    std::size_t yi = 0;
    for (long y = 0; y < h; ++y) {
        long rsum = 0, gsum = 0, bsum = 0, rin = 0, gin = 0, bin = 0, rout = 0, gout = 0, bout = 0;
        // The window is seeded for pixel 0, with reads left of the row repeating pixel 0 and reads
        // past the end repeating pixel wm. rin sums the entries right of centre, and rout sums the
        // centre and the entries left of it. For r = 1 and the row 10, 20, 30, the stack holds 10,
        // 10, 20, the sum is 50 and the first output is 50 / 4 = 12.
        for (long i = -r; i <= r; ++i) {
            const std::uint8_t* p = pixel(std::min(wm, std::max(i, 0L)), y);
            long* s = slot(i + r);
            s[0] = p[0], s[1] = p[1], s[2] = p[2];
            long rbs = r1 - std::labs(i);
            rsum += s[0] * rbs, gsum += s[1] * rbs, bsum += s[2] * rbs;
            if (i > 0)
                rin += s[0], gin += s[1], bin += s[2];
            else
                rout += s[0], gout += s[1], bout += s[2];
        }
        long stackpointer = r;
        for (long x = 0; x < w; ++x) {
            rr[yi] = dv[static_cast<std::size_t>(rsum)];
            gg[yi] = dv[static_cast<std::size_t>(gsum)];
            bb[yi] = dv[static_cast<std::size_t>(bsum)];
            rsum -= rout, gsum -= gout, bsum -= bout;
            // This slot holds the oldest entry, the leftmost of the window. It is dropped from
            // rout and then reused for the pixel entering on the right.
            long* s = slot((stackpointer - r + div) % div);
            rout -= s[0], gout -= s[1], bout -= s[2];
            // The entering column depends only on x, so it is computed on the first row and reused
            // by every later row.
            if (y == 0) vmin[static_cast<std::size_t>(x)] = std::min(x + r1, wm);
            const std::uint8_t* p = pixel(vmin[static_cast<std::size_t>(x)], y);
            s[0] = p[0], s[1] = p[1], s[2] = p[2];
            rin += s[0], gin += s[1], bin += s[2];
            rsum += rin, gsum += gin, bsum += bin;
            // The new centre slot moves from the right half (rin) to the left half (rout) for the
            // next step.
            stackpointer = (stackpointer + 1) % div;
            s = slot(stackpointer);
            rout += s[0], gout += s[1], bout += s[2];
            rin -= s[0], gin -= s[1], bin -= s[2];
            ++yi;
        }
    }

    // Columns, over the row results.
    for (long x = 0; x < w; ++x) {
        long rsum = 0, gsum = 0, bsum = 0, rin = 0, gin = 0, bin = 0, rout = 0, gout = 0, bout = 0;
        // yp is the flat index of row i in the planes. Negative rows clamp to row 0 through the
        // max below.
        long yp = -r * w;
        for (long i = -r; i <= r; ++i) {
            auto at = static_cast<std::size_t>(std::max(0L, yp) + x);
            long* s = slot(i + r);
            s[0] = rr[at], s[1] = gg[at], s[2] = bb[at];
            long rbs = r1 - std::labs(i);
            rsum += s[0] * rbs, gsum += s[1] * rbs, bsum += s[2] * rbs;
            if (i > 0)
                rin += s[0], gin += s[1], bin += s[2];
            else
                rout += s[0], gout += s[1], bout += s[2];
            // Once yp reaches the last row it stops advancing, so window entries below the image
            // repeat row hm.
            if (i < hm) yp += w;
        }
        long stackpointer = r;
        for (long y = 0; y < h; ++y) {
            std::uint8_t* p = pixel(x, y);
            p[0] = dv[static_cast<std::size_t>(rsum)];
            p[1] = dv[static_cast<std::size_t>(gsum)];
            p[2] = dv[static_cast<std::size_t>(bsum)];
            rsum -= rout, gsum -= gout, bsum -= bout;
            long* s = slot((stackpointer - r + div) % div);
            rout -= s[0], gout -= s[1], bout -= s[2];
            // vmin is shared with the row pass. Here it is refilled per row on the first column,
            // holding the flat offset of the entering row.
            if (x == 0) vmin[static_cast<std::size_t>(y)] = std::min(y + r1, hm) * w;
            auto at = static_cast<std::size_t>(x + vmin[static_cast<std::size_t>(y)]);
            s[0] = rr[at], s[1] = gg[at], s[2] = bb[at];
            rin += s[0], gin += s[1], bin += s[2];
            rsum += rin, gsum += gin, bsum += bin;
            stackpointer = (stackpointer + 1) % div;
            s = slot(stackpointer);
            rout += s[0], gout += s[1], bout += s[2];
            rin -= s[0], gin -= s[1], bin -= s[2];
        }
    }
    return true;
}
