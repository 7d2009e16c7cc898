/*
 * Provides two blurs over an image's bitmap. The box blur works on the 32-bit bitmap as stored: it
 * convolves every byte with an edge-extended square kernel in two separable passes and rebuilds
 * the image through a bitmap context with the source's layout. The Gaussian blur copies the pixels
 * into packed RGBA and runs a horizontal then a vertical pass of normalized weights in double
 * precision. It then wraps the rounded bytes in a new image that keeps the scale and orientation.
 * Format and allocation failures of the box blur are logged with the codes below and yield null.
 */
#include "UIImage+Filters.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "Foundation/NSLog.h"
#include "UIKit/CGContext.h"

namespace {
// The convolution's result codes for what can go wrong here.
constexpr long kvImageMemoryAllocationError = -21771;
constexpr long kvImageInvalidImageFormat = -21778;

void logConvolutionError(long code) { NSLogLine(fmt::format("error from convolution {}", code)); }

// Premultiplied RGBA of a bitmap, rows packed.
std::vector<std::uint8_t> premultipliedRGBA(const CGImage& bitmap) {
    // The output is packed at w × 4 bytes per row, whatever the source's row stride.
    std::size_t w = bitmap.width(), h = bitmap.height();
    std::vector<std::uint8_t> out(w * h * 4);
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) {
            auto p = bitmap.pixelAt(x, y);
            std::uint8_t* o = out.data() + (y * w + x) * 4;
            o[0] = p.r, o[1] = p.g, o[2] = p.b, o[3] = p.a;
        }
    return out;
}

// Edge-extended box convolution of every byte of 4-byte pixels.
bool boxConvolve(const std::uint8_t* in, std::uint8_t* out, std::size_t w, std::size_t h, std::size_t rowBytes,
                 long kernel) {
    // With an odd kernel, half = kernel / 2 makes the window exactly kernel wide. For kernel 3 at
    // x = 0, clamping repeats the edge, so pixels 0, 0 and 1 are summed.
    long half = kernel / 2;
    auto W = static_cast<long>(w), H = static_cast<long>(h);
    // The horizontal sums go into 32-bit slots packed at w × 4; the largest kernel, 99, times 255
    // fits easily.
    std::vector<std::uint32_t> rows(w * h * 4);
    for (long y = 0; y < H; ++y)
        for (long x = 0; x < W; ++x)
            for (int c = 0; c < 4; ++c) {
                std::uint32_t sum = 0;
                for (long k = -half; k <= half; ++k) {
                    long xx = std::clamp(x + k, 0L, W - 1);
                    sum += in[static_cast<std::size_t>(y) * rowBytes + static_cast<std::size_t>(xx) * 4 + c];
                }
                rows[(static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x)) * 4 + c] = sum;
            }
    // The vertical sums are divided by kernel² with area / 2 added, which rounds to nearest;
    // kernel 1 gives area 1 and copies the input.
    auto area = static_cast<std::uint64_t>(kernel) * static_cast<std::uint64_t>(kernel);
    for (long y = 0; y < H; ++y)
        for (long x = 0; x < W; ++x)
            for (int c = 0; c < 4; ++c) {
                std::uint64_t sum = 0;
                for (long k = -half; k <= half; ++k) {
                    long yy = std::clamp(y + k, 0L, H - 1);
                    sum += rows[(static_cast<std::size_t>(yy) * w + static_cast<std::size_t>(x)) * 4 + c];
                }
                out[static_cast<std::size_t>(y) * rowBytes + static_cast<std::size_t>(x) * 4 + c] =
                    static_cast<std::uint8_t>((sum + area / 2) / area);
            }
    return true;
}
}  // namespace

long boxBlurKernelSize(double blur) {
    if (blur <= 0 || blur > 1) blur = 0.5;
    auto n = static_cast<long>(blur * 100);
    // An even n loses 1 and an odd n loses 2, so the kernel is always odd: 1.0 gives 99 and 0.75
    // gives 73.
    long kernel = n - (n % 2) - 1;
    // Below 0.02 the formula gives -1: the smallest kernel leaves the image as it is.
    return std::max(kernel, 1L);
}

std::shared_ptr<UIImage> acceleratedBlurWithRadius(const UIImage& image, double blur) {
    const auto& bitmap = image.CGImage();
    if (!bitmap || bitmap->width() == 0 || bitmap->height() == 0) return nullptr;
    // The box blur reads exactly four bytes per pixel, so any other pixel size is refused.
    if (bitmap->bitsPerPixel() != 32) {
        logConvolutionError(kvImageInvalidImageFormat);
        return nullptr;
    }
    long kernel = boxBlurKernelSize(blur);
    std::size_t w = bitmap->width(), h = bitmap->height(), rowBytes = bitmap->bytesPerRow();
    std::vector<std::uint8_t> output;
    try {
        // The buffer is zero-filled to the source stride so any row padding is defined. Both this
        // assign and the pass buffer inside boxConvolve are allocations whose failure is caught
        // below.
        output.assign(rowBytes * h, 0);
        boxConvolve(bitmap->data().data(), output.data(), w, h, rowBytes, kernel);
    } catch (const std::bad_alloc&) {
        logConvolutionError(kvImageMemoryAllocationError);
        return nullptr;
    }
    // The result bitmap reuses the source's row bytes and bitmap info, so channel order and alpha
    // layout carry over unchanged.
    auto context = CGBitmapContextCreate(output.data(), w, h, 8, rowBytes, bitmap->bitmapInfo());
    if (!context) return nullptr;
    return UIImage::imageWithCGImage(CGBitmapContextCreateImage(context));
}

std::shared_ptr<UIImage> blurWithRadius(const UIImage& image, double radius) {
    const auto& bitmap = image.CGImage();
    if (!bitmap || bitmap->width() == 0 || bitmap->height() == 0) return nullptr;
    std::size_t w = bitmap->width(), h = bitmap->height();
    auto pixels = premultipliedRGBA(*bitmap);
    // Negative radii count as zero, and with zero the pixels are only repacked.
    double sigma = std::max(0.0, radius);
    if (sigma > 0) {
        // The window reaches three standard deviations on each side, capped at 1000: radius 1
        // gives half 3 and seven weights.
        long half = std::min(static_cast<long>(std::ceil(sigma * 3)), 1000L);
        std::vector<double> weights(static_cast<std::size_t>(2 * half + 1));
        double total = 0;
        for (long k = -half; k <= half; ++k)
            total += weights[static_cast<std::size_t>(k + half)] = std::exp(-(k * k) / (2 * sigma * sigma));
        // Normalizing the weights to sum 1 keeps flat regions at their value despite the truncated
        // tails.
        for (auto& wgt : weights) wgt /= total;
        auto W = static_cast<long>(w), H = static_cast<long>(h);
        // The horizontal pass stays in double, so rounding happens only once, after the vertical
        // pass.
        std::vector<double> pass(w * h * 4);
        for (long y = 0; y < H; ++y)
            for (long x = 0; x < W; ++x)
                for (int c = 0; c < 4; ++c) {
                    double sum = 0;
                    for (long k = -half; k <= half; ++k)
                        sum += weights[static_cast<std::size_t>(k + half)] *
                               pixels[(static_cast<std::size_t>(y) * w +
                                       static_cast<std::size_t>(std::clamp(x + k, 0L, W - 1))) *
                                          4 +
                                      c];
                    pass[(static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x)) * 4 + c] = sum;
                }
        for (long y = 0; y < H; ++y)
            for (long x = 0; x < W; ++x)
                for (int c = 0; c < 4; ++c) {
                    double sum = 0;
                    for (long k = -half; k <= half; ++k)
                        sum += weights[static_cast<std::size_t>(k + half)] *
                               pass[(static_cast<std::size_t>(std::clamp(y + k, 0L, H - 1)) * w +
                                     static_cast<std::size_t>(x)) *
                                        4 +
                                    c];
                    // Results are rounded and clamped to 0–255 and then overwrite the packed
                    // pixels in place; the pass buffer still holds every input the vertical pass
                    // reads.
                    pixels[(static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x)) * 4 + c] =
                        static_cast<std::uint8_t>(std::clamp(std::lround(sum), 0L, 255L));
                }
    }
    // The new bitmap is declared as 32-bit RGBA at w × 4 bytes per row, with premultiplied alpha
    // last.
    auto cg = std::make_shared<CGImage>(w, h, 32, w * 4, kCGImageAlphaPremultipliedLast, std::move(pixels));
    return UIImage::imageWithCGImage(cg, image.scale(), image.imageOrientation());
}
