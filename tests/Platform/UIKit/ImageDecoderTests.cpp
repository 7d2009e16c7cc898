/*
 * Exercises the image decoding layer beneath UIImage: reading an encoded picture's size, decoding
 * PNG and JPEG into straight RGBA rows, shrinking toward a DecodeBudget's drawn size, and refusing
 * oversized or malformed input. Test pictures are made in memory by encoding two-colour halves
 * with the module's own encoders. Each decode can then be checked by the colours at the far left
 * and far right of its middle row, away from the seam.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Support/BombPicture.h"
#include "UIKit/CGImage.h"
#include "UIKit/ImageDecoder.h"
#include "UIKit/UIImage.h"

using detail::DecodeBudget;
using detail::ImageSize;

namespace {

// Straight RGBA of w x h: the left half `left`, the right half `right`.
std::vector<std::uint8_t> halves(std::size_t w, std::size_t h, std::array<std::uint8_t, 4> left,
                                 std::array<std::uint8_t, 4> right) {
    // Pixel (x, y) starts at byte (y x w + x) x 4. With an odd w the middle column takes the right
    // colour, because only x < w / 2 picks the left.
    std::vector<std::uint8_t> rgba(w * h * 4);
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) {
            const auto& c = x < w / 2 ? left : right;
            std::copy(c.begin(), c.end(), rgba.begin() + static_cast<std::ptrdiff_t>((y * w + x) * 4));
        }
    return rgba;
}

std::array<int, 4> pixel(const detail::DecodedImage& image, std::size_t x, std::size_t y) {
    // Reads with the same row-major, four-bytes-per-pixel layout, using the decoded width.
    const auto* p = image.pixels.data() + (y * image.width + x) * 4;
    return {{p[0], p[1], p[2], p[3]}};
}

void expectNear(std::array<int, 4> actual, std::array<int, 4> expected, int tolerance) {
    for (int c = 0; c < 4; ++c)
        EXPECT_LE(std::abs(actual[c] - expected[c]), tolerance) << "channel " << c << ": " << actual[c];
}

// A zero side sets no limit on that side, so drawnAt(100, 0) keeps the 2:1 shape and gives 100 x
// 50.
DecodeBudget drawnAt(std::size_t w, std::size_t h) {
    DecodeBudget budget;
    budget.maxWidth = w;
    budget.maxHeight = h;
    return budget;
}

}  // namespace

TEST(ImageDecoderTest, PNGAndJPEGDecodeAtTheirSizeOrDownToTheDrawnSize) {
    const auto rgba = halves(400, 200, {{255, 0, 0, 255}}, {{0, 0, 255, 255}});
    const auto png = *detail::encodePNG(rgba, 400, 200);
    const auto jpeg = *detail::encodeJPEG(rgba, 400, 200, 0.9);
    struct Case {
        const char* name;
        // Held by reference, so the loop can tell the JPEG cases by address.
        const std::string& bytes;
        DecodeBudget budget;
        ImageSize expected;
        int tolerance;
    };
    // The source is 400 x 200. A 120 x 20 box is limited by its height, so 20 tall makes 40 wide.
    // A box larger than the picture never enlarges it. 50 is an eighth of 400, and 130 lies
    // between such fractions. The one-pixel case gets a wide tolerance for JPEG blur at 2 x 1.
    const Case cases[] = {
        {"png whole", png, {}, {400, 200}, 0},
        {"png to a width", png, drawnAt(100, 0), {100, 50}, 0},
        {"png to a box", png, drawnAt(120, 20), {40, 20}, 0},
        {"png smaller than drawn", png, drawnAt(1000, 1000), {400, 200}, 0},
        {"jpeg whole", jpeg, {}, {400, 200}, 12},
        {"jpeg by a DCT eighth", jpeg, drawnAt(50, 50), {50, 25}, 12},
        {"jpeg between scales", jpeg, drawnAt(130, 0), {130, 65}, 12},
        {"jpeg to one pixel tall", jpeg, drawnAt(0, 1), {2, 1}, 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The size read from the header is the encoded size, whatever the budget.
        EXPECT_EQ(detail::peekImageSize(c.bytes), (ImageSize{400, 200}));
        const auto image = detail::decodeImage(c.bytes, c.budget);
        ASSERT_TRUE(image);
        EXPECT_EQ((ImageSize{image->width, image->height}), c.expected);
        // Decoded pixels are always four bytes each, JPEG included.
        EXPECT_EQ(image->pixels.size(), image->width * image->height * 4);
        if (&c.bytes == &jpeg) {
            EXPECT_FALSE(image->hasAlpha);
        }
        // Away from the seam the halves keep their colours.
        expectNear(pixel(*image, 0, image->height / 2), {{255, 0, 0, 255}}, c.tolerance);
        expectNear(pixel(*image, image->width - 1, image->height / 2), {{0, 0, 255, 255}}, c.tolerance);
    }
}

TEST(ImageDecoderTest, AveragingWeighsColourByAlpha) {
    // Transparent black beside opaque green: one pixel of half-transparent green.
    const auto png = *detail::encodePNG(halves(2, 2, {{0, 0, 0, 0}}, {{0, 200, 0, 255}}), 2, 2);
    // Shrinking 2 x 2 to 1 x 1 averages alpha to (0 + 0 + 255 + 255) / 4 = 127.5, which shows as
    // 128. Colour is weighted by alpha, so the transparent black adds nothing and the green stays
    // at 200.
    const auto image = detail::decodeImage(png, drawnAt(1, 1));
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->hasAlpha);
    expectNear(pixel(*image, 0, 0), {{0, 200, 0, 128}}, 1);

    // Through the bitmap, premultiplied as drawing wants it.
    const auto bitmap = CGImage::decode(png, drawnAt(1, 1));
    ASSERT_TRUE(bitmap);
    // Premultiplying 200 by 128 / 255 gives about 100.
    EXPECT_EQ(bitmap->pixelAt(0, 0), (CGImage::Pixel{0, 100, 0, 128}));
}

TEST(ImageDecoderTest, DecompressionBombsAreMeasuredButNeverDecoded) {
    const auto bomb = fixtures::bombPNG(8192, 8192);
    // A file of under 10,000 bytes declares 8192 x 8192, some 67 million pixels. Its size can be
    // read, but every decode path refuses it.
    EXPECT_LT(bomb.size(), 10'000u);
    EXPECT_EQ(detail::peekImageSize(bomb), (ImageSize{8192, 8192}));
    EXPECT_FALSE(detail::decodeImage(bomb));
    EXPECT_FALSE(detail::decodeImage(bomb, drawnAt(100, 100)));  // even when it would be drawn small
    EXPECT_FALSE(CGImage::decode(bomb));
    EXPECT_FALSE(UIImage::imageWithData(bomb));

    // Past the longest side, however few the pixels; and a budget of the caller's own.
    EXPECT_FALSE(detail::decodeImage(fixtures::bombPNG(detail::kMaxImageSide + 1, 1)));
    const auto small = fixtures::bombPNG(300, 200);
    DecodeBudget tight;
    // One pixel short of 300 x 200 is refused and exactly 300 x 200 is accepted, so the pixel
    // limit is inclusive.
    tight.maxPixels = 300 * 200 - 1;
    EXPECT_FALSE(detail::decodeImage(small, tight));
    tight.maxPixels = 300 * 200;
    const auto image = detail::decodeImage(small, tight);
    ASSERT_TRUE(image);
    EXPECT_FALSE(image->hasAlpha);
    expectNear(pixel(*image, 299, 199), {{0, 0, 0, 255}}, 0);
}

TEST(ImageDecoderTest, MalformedPicturesAreRefusedCleanly) {
    // A single-header decoder wrote 3.8 KB past its Huffman table on this one.
    const auto huffman = fixtures::oversizedHuffmanJPEG();
    EXPECT_FALSE(detail::peekImageSize(huffman));
    EXPECT_FALSE(detail::decodeImage(huffman));
    EXPECT_FALSE(UIImage::imageWithData(huffman));

    const auto png = *detail::encodePNG(halves(8, 8, {{1, 2, 3, 255}}, {{4, 5, 6, 255}}), 8, 8);
    std::string badCRC = png;
    badCRC[30] ^= 0x40;  // IHDR's checksum
    // The inputs are: empty, text that is no picture, only the 8-byte PNG signature, half a file,
    // a corrupted checksum, and the bare opening bytes of a JPEG.
    const std::string inputs[] = {
        "", "not a picture", png.substr(0, 8), png.substr(0, png.size() / 2), badCRC, std::string("\xFF\xD8\xFF", 3),
    };
    for (const auto& input : inputs) {
        EXPECT_FALSE(detail::decodeImage(input)) << input.size();
        EXPECT_FALSE(UIImage::imageWithData(input)) << input.size();
    }
}

TEST(ImageDecoderTest, EncodersWriteWhatTheDecoderReadsBack) {
    std::vector<std::uint8_t> rgba(5 * 3 * 4);
    // i x 37 wraps past 255, so the values vary in every channel, alpha included, and a lossless
    // round trip must return each byte unchanged.
    for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<std::uint8_t>(i * 37);
    const auto png = detail::encodePNG(rgba, 5, 3);
    ASSERT_TRUE(png);
    const auto back = detail::decodeImage(*png);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pixels, rgba);

    EXPECT_FALSE(detail::encodePNG(rgba, 0, 3));
    // 5 x 4 would need 80 bytes, but only 60 are given.
    EXPECT_FALSE(detail::encodePNG(rgba, 5, 4));  // fewer pixels than the size
    // JPEG stores each side in 16 bits, so a side can be at most 65535, below 70000.
    EXPECT_FALSE(detail::encodeJPEG(std::vector<std::uint8_t>(70000 * 4), 70000, 1, 0.5));  // past JPEG's sides
}
