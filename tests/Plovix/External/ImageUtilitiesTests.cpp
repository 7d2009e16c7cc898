/*
 * Checks the image helpers against pixels they can predict: the centred aspect-fill crop, resizing
 * and fitting in every orientation, stretch caps, the box, Gaussian and stack blurs, and the
 * conversion of 24-bit bitmaps. Each test builds its input with painted, which fills an RGBA
 * bitmap pixel by pixel and wraps it in a UIImage with a chosen scale and orientation. The fixture
 * sets a screen scale of 1, so point and pixel sizes agree unless a test switches device. Failures
 * are also read from the log that KitTest collects. The stack blur is compared byte for byte with
 * referenceBlur, a slow direct weighted average.
 */
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <random>

#include "External/ImageResizer/ImageResizer.h"
#include "External/ImageResizer/UIImage+Filters.h"
#include "External/ImageResizer/UIImage+ResizeCategory.h"
#include "External/ImageResizer/UIImage+StackBlur.h"
#include "External/ImageResizer/UIImage+Stretching.h"
#include "Plovix/Views/KitTest.h"
#include "UIKit/UIGraphics.h"

namespace {

using Pixel = CGImage::Pixel;

// An RGBA bitmap (premultiplied, opaque unless said) painted per pixel.
std::shared_ptr<UIImage> painted(std::size_t w, std::size_t h,
                                 const std::function<Pixel(std::size_t, std::size_t)>& paint,
                                 UIImageOrientation orientation = UIImageOrientationUp, CGFloat scale = 1,
                                 std::size_t padding = 0) {
    // Each row holds w pixels of 4 bytes plus padding; padding bytes keep the 0xAB fill, so a
    // helper that ignores the row length reads them as pixels.
    std::size_t rowBytes = w * 4 + padding;
    std::vector<std::uint8_t> data(rowBytes * h, 0xAB);
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) {
            Pixel p = paint(x, y);
            std::uint8_t* o = data.data() + y * rowBytes + x * 4;
            // Bytes go in r, g, b, a order to match kCGImageAlphaPremultipliedLast; with alpha
            // 255, premultiplying leaves the colours unchanged.
            o[0] = p.r, o[1] = p.g, o[2] = p.b, o[3] = p.a;
        }
    auto cg = std::make_shared<CGImage>(w, h, 32, rowBytes, kCGImageAlphaPremultipliedLast, std::move(data));
    // Scale and orientation pass to the UIImage, so its size in points is the pixel size divided
    // by the scale, with width and height swapped when it is shown sideways (checked at the
    // ASSERT_EQ in the sideways test).
    return UIImage::imageWithCGImage(cg, scale, orientation);
}

// Opaque primaries, so an exact comparison shows which part of the source a pixel came from.
const Pixel kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255};

class ImageUtilitiesTest : public KitTest {
protected:
    // The iPhone settings with their scale forced to 1; the resizing test switches to the
    // unchanged settings to get scale 2.
    void SetUp() override {
        KitTest::SetUp();
        auto screen = UIDeviceSettings::iPhone();
        screen.scale = 1;
        useDevice(screen);
    }
};

// ---- aspect fill with centred crop ----

TEST_F(ImageUtilitiesTest, WideImageKeepsTheMiddleOfItsWidth) {
    // Red, then green from x 50 to 149, then blue.
    auto image = painted(200, 100, [](std::size_t x, std::size_t) { return x < 50 ? kRed : x < 150 ? kGreen : kBlue; });
    // 200 x 100 into 50 x 50: the factor 0.5 that fills the height gives 100 x 50, and the centred
    // 50-pixel crop keeps scaled x 25 to 74, which is source x 50 to 149, all green.
    auto out = ImageResizer::imageByScalingAndCroppingForSize(CGSizeMake(50, 50), image);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->size(), CGSizeMake(50, 50));
    // Both side edges and the middle, at the top and bottom rows, must come from the green band.
    for (std::size_t x : {0, 25, 49})
        for (std::size_t y : {0, 49}) EXPECT_EQ(out->CGImage()->pixelAt(x, y), kGreen) << x << "," << y;
}

TEST_F(ImageUtilitiesTest, TallImageKeepsTheMiddleOfItsHeight) {
    auto image = painted(100, 200, [](std::size_t, std::size_t y) { return y < 50 ? kRed : y < 150 ? kGreen : kBlue; });
    // 100 x 200 at factor 0.5 becomes 50 x 100; the centred crop keeps scaled y 25 to 74, source y
    // 50 to 149, the green band.
    auto out = ImageResizer::imageByScalingAndCroppingForSize(CGSizeMake(50, 50), image);
    ASSERT_TRUE(out);
    for (std::size_t y : {0, 25, 49}) EXPECT_EQ(out->CGImage()->pixelAt(10, y), kGreen) << y;
}

TEST_F(ImageUtilitiesTest, ImageOfTheTargetSizeIsDrawnUnscaled) {
    auto image = painted(50, 50, [](std::size_t x, std::size_t y) {
        return Pixel{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 0, 255};
    });
    auto out = ImageResizer::imageByScalingAndCroppingForSize(CGSizeMake(50, 50), image);
    ASSERT_TRUE(out);
    // The same bytes prove the image was copied through without resampling.
    EXPECT_EQ(out->CGImage()->data(), image->CGImage()->data());
}

TEST_F(ImageUtilitiesTest, NoImageIsLoggedAndAnswersNothing) {
    // A missing image and a zero-width target both answer null and write the log line.
    EXPECT_FALSE(ImageResizer::imageByScalingAndCroppingForSize(CGSizeMake(50, 50), nullptr));
    EXPECT_TRUE(log.contains("[ImageResizer] could not scale image"));
    // Clearing the log makes the next check prove that the second call logs for itself.
    log.clear();
    auto image = painted(10, 10, [](std::size_t, std::size_t) { return kRed; });
    EXPECT_FALSE(ImageResizer::imageByScalingAndCroppingForSize(CGSizeMake(0, 50), image));
    EXPECT_TRUE(log.contains("could not scale image"));
}

// ---- resizing ----

TEST_F(ImageUtilitiesTest, ImageOfTheRequestedPixelSizeIsAnsweredItself) {
    auto image = painted(100, 50, [](std::size_t, std::size_t) { return kRed; });
    // The very same pointer comes back, not a redrawn copy.
    EXPECT_EQ(resizedImageToSize(image, CGSizeMake(100, 50)), image);
    auto retina = UIDeviceSettings::iPhone();
    // At scale 2, 50 x 25 points are 100 x 50 pixels, the bitmap's own size.
    useDevice(retina);  // scale 2: 50 x 25 points are these pixels
    EXPECT_EQ(resizedImageToSize(image, CGSizeMake(50, 25)), image);
}

TEST_F(ImageUtilitiesTest, FittingWithinBounds) {
    auto image = painted(100, 50, [](std::size_t, std::size_t) { return kRed; });
    struct Case {
        CGSize bounds;
        bool scaleIfSmaller;
        std::size_t w, h;
    };
    // For a 100 x 50 image: within 200 x 200 it stays 100 x 50 unless scaleIfSmaller, which
    // doubles it to 200 x 100; within 80 x 80 the factor 0.8 gives 80 x 40 whatever the flag.
    for (auto c : {Case{{200, 200}, false, 100, 50}, Case{{200, 200}, true, 200, 100}, Case{{80, 80}, false, 80, 40},
                   Case{{80, 80}, true, 80, 40}}) {
        auto out = resizedImageToFitInSize(image, c.bounds, c.scaleIfSmaller);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->CGImage()->width(), c.w) << c.bounds.width << " " << c.scaleIfSmaller;
        EXPECT_EQ(out->CGImage()->height(), c.h) << c.bounds.width << " " << c.scaleIfSmaller;
        EXPECT_EQ(out->CGImage()->pixelAt(c.w / 2, c.h / 2), kRed);
    }
}

TEST_F(ImageUtilitiesTest, SidewaysImageIsMeasuredAgainstTurnedBoundsAndDrawnUpright) {
    // Bitmap 100 x 50: left half red, right half blue. Shown turned left it is
    // 50 x 100 with blue on top.
    auto image = painted(
        100, 50, [](std::size_t x, std::size_t) { return x < 50 ? kRed : kBlue; }, UIImageOrientationLeft);
    // Shown turned left, the 100 x 50 bitmap measures 50 x 100 points.
    ASSERT_EQ(image->size(), CGSizeMake(50, 100));
    // Against the shown 50 x 100, the 100 x 50 bounds allow min(100 / 50, 50 / 100) = 0.5, so the
    // upright result is 25 x 50.
    auto out = resizedImageToFitInSize(image, CGSizeMake(100, 50), true);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->imageOrientation(), UIImageOrientationUp);
    EXPECT_EQ(out->CGImage()->width(), 25u);
    EXPECT_EQ(out->CGImage()->height(), 50u);
    // The bitmap's blue right half is on top once turned left, so the upper rows are blue and the
    // lower ones red.
    EXPECT_EQ(out->CGImage()->pixelAt(12, 5), kBlue);
    EXPECT_EQ(out->CGImage()->pixelAt(12, 44), kRed);
}

// The mirrored sideways orientations included: each comes out as it shows.
TEST_F(ImageUtilitiesTest, EveryOrientationIsDrawnAsItShows) {
    // Top-left quadrant of the shown image is the marker colour.
    for (int o = 0; o <= 7; ++o) {
        // The values 0 to 7 take in the four turns and their four mirrored forms.
        auto orientation = static_cast<UIImageOrientation>(o);
        auto reference = painted(
            40, 20,
            [](std::size_t x, std::size_t y) {
                // x * 6 and y * 12 give every pixel a distinct colour (at most 234 and 228, within
                // a byte), so any wrong flip or turn shows as a mismatch.
                return Pixel{static_cast<std::uint8_t>(x * 6), static_cast<std::uint8_t>(y * 12), 0, 255};
            },
            orientation);
        CGSize shown = reference->size();
        // The size is asked in the bitmap's own orientation; the answer stands upright.
        auto out = resizedImageToSize(reference, CGSizeMake(80, 40));
        ASSERT_TRUE(out) << o;
        ASSERT_EQ(out->CGImage()->width(), static_cast<std::size_t>(shown.width * 2)) << o;
        ASSERT_EQ(out->CGImage()->height(), static_cast<std::size_t>(shown.height * 2)) << o;
        // Compare with the platform's own upright drawing.
        UIGraphicsBeginImageContextWithOptions(CGSizeMake(shown.width * 2, shown.height * 2), false, 1);
        reference->drawInRect(CGRectMake(0, 0, shown.width * 2, shown.height * 2));
        auto expected = UIGraphicsGetImageFromCurrentImageContext();
        UIGraphicsEndImageContext();
        int mismatches = 0;
        // A grid of every fourth pixel in each direction is compared; a single difference fails
        // the orientation.
        for (std::size_t y = 1; y < out->CGImage()->height(); y += 4)
            for (std::size_t x = 1; x < out->CGImage()->width(); x += 4)
                if (out->CGImage()->pixelAt(x, y) != expected->CGImage()->pixelAt(x, y)) ++mismatches;
        EXPECT_EQ(mismatches, 0) << "orientation " << o;
    }
}

TEST_F(ImageUtilitiesTest, UnknownOrientationIsRefusedWithoutCrashing) {
    // 9 lies outside the eight orientations.
    auto image = painted(
        10, 10, [](std::size_t, std::size_t) { return kRed; }, static_cast<UIImageOrientation>(9));
    EXPECT_FALSE(resizedImageToSize(image, CGSizeMake(20, 20)));
    EXPECT_TRUE(log.contains("Invalid image orientation"));
}

TEST_F(ImageUtilitiesTest, StretchingCapsAtTheMiddle) {
    // 31 x 20 gives caps of 15 (31 / 2 rounded down) and 10.
    auto image = painted(31, 20, [](std::size_t, std::size_t) { return kRed; });
    auto s = stratchable(*image);
    EXPECT_EQ(s->leftCapWidth(), 15);
    EXPECT_EQ(s->topCapHeight(), 10);
    EXPECT_EQ(horizontalStretching(*image)->leftCapWidth(), 15);
    EXPECT_EQ(horizontalStretching(*image)->topCapHeight(), 0);
    EXPECT_EQ(verticalStretching(*image)->leftCapWidth(), 0);
    EXPECT_EQ(verticalStretching(*image)->topCapHeight(), 10);
}

// ---- box blur ----

TEST_F(ImageUtilitiesTest, BoxKernelSizeIsOddAndAtLeastOne) {
    struct Case {
        double amount;
        long kernel;
    };
    // Every kernel in the table is odd and at least 1; zero, negative and 2.0 all give 49, the
    // same as 0.5, while 0.1 gives 9, 1 gives 99 and the amounts under 0.02 give 1.
    for (auto c : {Case{0, 49}, Case{2.0, 49}, Case{-1, 49}, Case{0.5, 49}, Case{0.51, 49}, Case{0.1, 9}, Case{1, 99},
                   Case{0.03, 1}, Case{0.01, 1}, Case{0.019, 1}})
        EXPECT_EQ(boxBlurKernelSize(c.amount), c.kernel) << c.amount;
}

TEST_F(ImageUtilitiesTest, BoxBlurAveragesWithExtendedEdges) {
    // A 3 x 1 image, kernel 3: the middle pixel averages all three, the edges repeat.
    auto image = painted(3, 1, [](std::size_t x, std::size_t) {
        return Pixel{static_cast<std::uint8_t>(x == 1 ? 90 : 0), 0, 0, 255};
    });
    auto out = acceleratedBlurWithRadius(*image, 0.04);  // n 4: kernel 3
    ASSERT_TRUE(out);
    // The middle pixel averages 0, 90 and 0: 90 / 3 = 30.
    EXPECT_EQ(out->CGImage()->pixelAt(1, 0).r, 30);
    EXPECT_EQ(out->CGImage()->pixelAt(0, 0).r, 30);  // (0 + 0 + 90) / 3 with the edge repeated
    // The alpha channel stays opaque after blurring.
    EXPECT_EQ(out->CGImage()->pixelAt(0, 0).a, 255);
    // The smallest kernel leaves the image as it is.
    auto same = acceleratedBlurWithRadius(*image, 0.015);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->CGImage()->data(), image->CGImage()->data());
}

TEST_F(ImageUtilitiesTest, BoxBlurOfAUniformImageIsTheSame) {
    auto image = painted(20, 10, [](std::size_t, std::size_t) { return Pixel{10, 20, 30, 255}; });
    // Averaging equal pixels, with repeated edges, gives back the same bytes.
    auto out = acceleratedBlurWithRadius(*image, 0.5);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->CGImage()->data(), image->CGImage()->data());
}

TEST_F(ImageUtilitiesTest, FailedBoxBlurAnswersNothing) {
    // A 24-bit bitmap with no alpha, 12 bytes a row; the convolution fails on it, the helper logs
    // the error code and answers null.
    auto rgb = std::make_shared<CGImage>(4, 4, 24, 12, kCGImageAlphaNone, std::vector<std::uint8_t>(48, 7));
    EXPECT_FALSE(acceleratedBlurWithRadius(UIImage(rgb, 1, UIImageOrientationUp), 0.5));
    EXPECT_TRUE(log.contains("error from convolution -21778"));
    // An image with no bitmap also answers null.
    EXPECT_FALSE(acceleratedBlurWithRadius(UIImage(nullptr, 1, UIImageOrientationUp), 0.5));
}

// Built at scale 2, so the blurred image must keep both scale and point size.
TEST_F(ImageUtilitiesTest, GaussianBlurKeepsSizeScaleAndUniformImages) {
    auto image = painted(
        12, 8,
        [](std::size_t, std::size_t) {
            return Pixel{40, 80, 120, 255};
        },
        UIImageOrientationUp, 2);
    auto out = blurWithRadius(*image, 3);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->size(), image->size());
    EXPECT_DOUBLE_EQ(out->scale(), 2);
    EXPECT_EQ(out->CGImage()->data(), image->CGImage()->data());
    auto dot = painted(9, 9, [](std::size_t x, std::size_t y) {
        return x == 4 && y == 4 ? Pixel{255, 255, 255, 255} : Pixel{0, 0, 0, 255};
    });
    // A lone white dot: the blur takes brightness from its centre and spreads it, and the right
    // and upper neighbours, each one step away, come out equal.
    auto spread = blurWithRadius(*dot, 1);
    EXPECT_LT(spread->CGImage()->pixelAt(4, 4).r, 255);
    EXPECT_GT(spread->CGImage()->pixelAt(5, 4).r, 0);
    EXPECT_EQ(spread->CGImage()->pixelAt(5, 4), spread->CGImage()->pixelAt(4, 3));
}

// ---- stack blur ----

// The blur as its description reads: a triangle-weighted average along rows,
// then along columns, rounded down, edges repeated.
std::vector<std::uint8_t> referenceBlur(const std::vector<std::uint8_t>& in, long w, long h, long r) {
    // The weights r + 1 - |i| sum to (r + 1) squared; for r 2 they are 1, 2, 3, 2, 1, summing to
    // 9.
    long divsum = (r + 1) * (r + 1);
    // Only the three colour channels of each pixel are kept between the passes.
    std::vector<long> rows(static_cast<std::size_t>(w * h * 3));
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                long sum = 0;
                for (long i = -r; i <= r; ++i)
                    sum += in[static_cast<std::size_t>((y * w + std::clamp(x + i, 0L, w - 1)) * 4 + c)] *
                           (r + 1 - std::labs(i));
                // Integer division rounds the row pass down before the column pass uses it, so
                // rounding happens twice, as the stack blur's does.
                rows[static_cast<std::size_t>((y * w + x) * 3 + c)] = sum / divsum;
            }
    // Starting from a copy of the input leaves the alpha byte of each pixel as it was.
    std::vector<std::uint8_t> out = in;
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                long sum = 0;
                for (long i = -r; i <= r; ++i)
                    sum += rows[static_cast<std::size_t>((std::clamp(y + i, 0L, h - 1) * w + x) * 3 + c)] *
                           (r + 1 - std::labs(i));
                out[static_cast<std::size_t>((y * w + x) * 4 + c)] = static_cast<std::uint8_t>(sum / divsum);
            }
    return out;
}

std::vector<std::uint8_t> randomPixels(long w, long h, unsigned seed) {
    // A fixed seed makes each case's pixels the same on every run; alpha bytes are random too.
    std::mt19937 random(seed);
    std::vector<std::uint8_t> p(static_cast<std::size_t>(w * h * 4));
    for (auto& b : p) b = static_cast<std::uint8_t>(random() & 0xFF);
    return p;
}

TEST_F(ImageUtilitiesTest, StackBlurMatchesTheWeightedAverage) {
    struct Case {
        long w, h;
        unsigned r;
    };
    // The cases include a radius wider than both sides (5 x 4, radius 10) and single-column and
    // single-row images, where the repeated edges make up most of each sum.
    for (auto c : {Case{7, 5, 1}, Case{7, 5, 2}, Case{16, 9, 3}, Case{5, 4, 10}, Case{1, 6, 2}, Case{6, 1, 2}}) {
        // The seed mixes width and radius, so cases differ: 7 x 5 at radius 1 uses 218.
        auto pixels = randomPixels(c.w, c.h, static_cast<unsigned>(c.w * 31 + c.r));
        auto expected = referenceBlur(pixels, c.w, c.h, c.r);
        // The buffer is blurred in place; without a row length it is read as packed rows of w * 4
        // bytes.
        ASSERT_TRUE(applyStackBlurToBuffer(pixels.data(), static_cast<int>(c.w), static_cast<int>(c.h), c.r));
        EXPECT_EQ(pixels, expected) << c.w << "x" << c.h << " r" << c.r;
    }
}

TEST_F(ImageUtilitiesTest, StackBlurHonoursTheBytesPerRow) {
    long w = 6, h = 5;
    auto packed = randomPixels(w, h, 7);
    auto expected = referenceBlur(packed, w, h, 2);
    // 6 pixels of 4 bytes plus 12 bytes of padding: 36 bytes a row.
    std::size_t stride = static_cast<std::size_t>(w) * 4 + 12;
    std::vector<std::uint8_t> padded(stride * static_cast<std::size_t>(h), 0xEE);
    for (long y = 0; y < h; ++y)
        std::copy_n(packed.begin() + y * w * 4, w * 4, padded.begin() + static_cast<long>(stride) * y);
    ASSERT_TRUE(applyStackBlurToBuffer(padded.data(), static_cast<int>(w), static_cast<int>(h), 2, stride));
    for (long y = 0; y < h; ++y) {
        std::vector<std::uint8_t> row(padded.begin() + static_cast<long>(stride) * y,
                                      padded.begin() + static_cast<long>(stride) * y + w * 4);
        EXPECT_TRUE(std::equal(row.begin(), row.end(), expected.begin() + y * w * 4)) << y;
        // The padding bytes must still hold 0xEE, so the blur writes only pixels.
        for (std::size_t i = static_cast<std::size_t>(w) * 4; i < stride; ++i)
            EXPECT_EQ(padded[stride * static_cast<std::size_t>(y) + i], 0xEE);
    }
    // The image form reads its bitmap's own row length.
    auto image = painted(
        static_cast<std::size_t>(w), static_cast<std::size_t>(h),
        [&](std::size_t x, std::size_t y) {
            const std::uint8_t* p = packed.data() + (y * static_cast<std::size_t>(w) + x) * 4;
            return Pixel{p[0], p[1], p[2], p[3]};
        },
        UIImageOrientationUp, 1, 12);
    // The bitmap was painted with 12 bytes of padding a row, so the image form must read the
    // bitmap's 36-byte row length to match the reference.
    auto out = stackBlur(image, 2);
    ASSERT_TRUE(out);
    // Pixel (3, 2) starts at byte (2 * 6 + 3) * 4 = 60 of the packed reference.
    EXPECT_EQ(out->CGImage()->pixelAt(3, 2).r, expected[(2 * static_cast<std::size_t>(w) + 3) * 4]);
}

TEST_F(ImageUtilitiesTest, StackBlurEdgeCases) {
    auto image = painted(4, 4, [](std::size_t x, std::size_t) {
        return Pixel{static_cast<std::uint8_t>(x * 60), 0, 0, 255};
    });
    // Radius 0 and an image with no bitmap both answer the very input pointer.
    EXPECT_EQ(stackBlur(image, 0), image);
    auto empty = std::make_shared<UIImage>(nullptr, 1, UIImageOrientationUp);
    EXPECT_EQ(stackBlur(empty, 3), empty);

    // With one pixel, every repeated edge tap is that same pixel, so the blur changes nothing.
    auto single = painted(1, 1, [](std::size_t, std::size_t) { return Pixel{12, 34, 56, 255}; });
    auto blurred = stackBlur(single, 1);
    ASSERT_TRUE(blurred);
    EXPECT_EQ(blurred->CGImage()->pixelAt(0, 0), (Pixel{12, 34, 56, 255}));

    auto uniform = painted(9, 7, [](std::size_t, std::size_t) { return Pixel{100, 150, 200, 255}; });
    // Radius 50 is far wider than the 9 x 7 image, yet a uniform image still comes back unchanged.
    for (unsigned r : {1u, 3u, 50u}) EXPECT_EQ(stackBlur(uniform, r)->CGImage()->data(), uniform->CGImage()->data());

    // A null buffer, a zero width and a row length of 4 bytes for 2 pixels that need 8 all answer
    // false.
    EXPECT_FALSE(applyStackBlurToBuffer(nullptr, 3, 3, 2));
    std::vector<std::uint8_t> buffer(16, 9);
    EXPECT_FALSE(applyStackBlurToBuffer(buffer.data(), 0, 4, 2));
    EXPECT_FALSE(applyStackBlurToBuffer(buffer.data(), 2, 2, 2, 4));  // rows shorter than their pixels
}

TEST_F(ImageUtilitiesTest, HugeRadiusIsClampedAndStillBlurs) {
    long w = 5, h = 3;
    auto pixels = randomPixels(w, h, 11);
    auto clamped = pixels;
    // Blurring at kMaxStackBlurRadius gives the bytes that any larger radius must match.
    ASSERT_TRUE(applyStackBlurToBuffer(clamped.data(), 5, 3, kMaxStackBlurRadius));
    // 1000 and UINT_MAX must both be cut to that maximum, so neither can overflow the radius
    // arithmetic.
    for (unsigned r : {1000u, UINT_MAX}) {
        auto p = pixels;
        ASSERT_TRUE(applyStackBlurToBuffer(p.data(), 5, 3, r));
        EXPECT_EQ(p, clamped) << r;
    }
}

TEST_F(ImageUtilitiesTest, TwentyFourBitImagesAreNormalizedFirst) {
    // 4 x 4 pixels of 3 bytes; i * 5 goes only up to 235, so every channel holds a distinct known
    // value.
    std::vector<std::uint8_t> rgb(4 * 4 * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(i * 5);
    auto image = UIImage::imageWithCGImage(std::make_shared<CGImage>(4, 4, 24, 12, kCGImageAlphaNone, rgb));
    // normalize redraws the bitmap as 32-bit premultiplied-last while keeping each pixel's colour.
    auto prepared = normalize(*image);
    ASSERT_TRUE(prepared);
    EXPECT_EQ(prepared->CGImage()->bitsPerPixel(), 32u);
    EXPECT_EQ(prepared->CGImage()->alphaInfo(), kCGImageAlphaPremultipliedLast);
    EXPECT_EQ(prepared->CGImage()->pixelAt(1, 2), image->CGImage()->pixelAt(1, 2));
    // The stack blur normalizes a 24-bit input itself and answers a 32-bit, fully opaque image.
    auto out = stackBlur(image, 2);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->CGImage()->bitsPerPixel(), 32u);
    for (std::size_t y = 0; y < 4; ++y)
        for (std::size_t x = 0; x < 4; ++x) EXPECT_EQ(out->CGImage()->pixelAt(x, y).a, 255);
}

}  // namespace
