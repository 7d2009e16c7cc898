#include <gtest/gtest.h>

#include <cstdio>  // before jpeglib.h, which uses FILE

#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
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
    std::vector<std::uint8_t> rgba(w * h * 4);
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) {
            const auto& c = x < w / 2 ? left : right;
            std::copy(c.begin(), c.end(), rgba.begin() + static_cast<std::ptrdiff_t>((y * w + x) * 4));
        }
    return rgba;
}

std::array<int, 4> pixel(const detail::DecodedImage& image, std::size_t x, std::size_t y) {
    const auto* p = image.pixels.data() + (y * image.width + x) * 4;
    return {{p[0], p[1], p[2], p[3]}};
}

void expectNear(std::array<int, 4> actual, std::array<int, 4> expected, int tolerance) {
    for (int c = 0; c < 4; ++c)
        EXPECT_LE(std::abs(actual[c] - expected[c]), tolerance) << "channel " << c << ": " << actual[c];
}

// Pictures of four quadrants, each of one colour (RGBA), as libpng and
// libjpeg write them: what other programs send us.
using Quadrants = std::array<std::array<std::uint8_t, 4>, 4>;
constexpr std::size_t kQuadrantWidth = 64, kQuadrantHeight = 48;

const std::array<std::uint8_t, 4>& quadrantAt(const Quadrants& colours, std::size_t x, std::size_t y) {
    return colours[(y < kQuadrantHeight / 2 ? 0 : 2) + (x < kQuadrantWidth / 2 ? 0 : 1)];
}

void appendToString(png_structp png, png_bytep data, png_size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

struct PNGKind {
    int colourType;
    int depth;
    bool interlaced = false;
};

// Grey kinds take the red channel; a palette holds the four colours (with
// their alpha as tRNS when the colours have any).
std::string quadrantPNG(const Quadrants& colours, PNGKind kind) {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, appendToString, nullptr);
    png_set_IHDR(png, info, kQuadrantWidth, kQuadrantHeight, kind.depth, kind.colourType,
                 kind.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (kind.colourType == PNG_COLOR_TYPE_PALETTE) {
        std::array<png_color, 4> palette{};
        std::array<png_byte, 4> alpha{};
        for (std::size_t i = 0; i < 4; ++i) {
            palette[i] = {colours[i][0], colours[i][1], colours[i][2]};
            alpha[i] = colours[i][3];
        }
        png_set_PLTE(png, info, palette.data(), 4);
        if (std::any_of(alpha.begin(), alpha.end(), [](png_byte a) { return a != 255; }))
            png_set_tRNS(png, info, alpha.data(), 4, nullptr);
    }
    png_write_info(png, info);
    const int channels = png_get_channels(png, info);
    std::vector<std::vector<png_byte>> rows(kQuadrantHeight, std::vector<png_byte>(png_get_rowbytes(png, info), 0));
    for (std::size_t y = 0; y < kQuadrantHeight; ++y)
        for (std::size_t x = 0; x < kQuadrantWidth; ++x) {
            const auto& c = quadrantAt(colours, x, y);
            std::array<std::uint8_t, 4> values{};
            if (kind.colourType == PNG_COLOR_TYPE_PALETTE)
                values[0] = static_cast<std::uint8_t>(&c - colours.data());
            else if (kind.colourType == PNG_COLOR_TYPE_GRAY || kind.colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
                values = {{c[0], c[3]}};
            else
                values = c;
            for (int ch = 0; ch < channels; ++ch) {
                const std::size_t at = x * static_cast<std::size_t>(channels) + static_cast<std::size_t>(ch);
                if (kind.depth == 16) {
                    rows[y][at * 2] = rows[y][at * 2 + 1] = values[static_cast<std::size_t>(ch)];
                } else if (kind.depth == 8) {
                    rows[y][at] = values[static_cast<std::size_t>(ch)];
                } else {
                    // Packed, most significant bits first: a palette index, or a grey's top bits.
                    const auto depth = static_cast<std::size_t>(kind.depth), perByte = 8 / depth;
                    const unsigned v = kind.colourType == PNG_COLOR_TYPE_PALETTE ? values[0] : values[0] >> (8 - depth);
                    rows[y][x / perByte] |= static_cast<png_byte>(v << (8 - depth * (x % perByte + 1)));
                }
            }
        }
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass)
        for (auto& row : rows) png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Colour spaces as photo programs write them; CMYK the Adobe way (inverted:
// a colour's RGB with K at 255), grey from the red channel.
std::string quadrantJPEG(const Quadrants& colours, J_COLOR_SPACE space, bool progressive) {
    const std::size_t n = space == JCS_GRAYSCALE ? 1 : space == JCS_CMYK ? 4 : 3;
    return fixtures::writtenJPEG(kQuadrantWidth, kQuadrantHeight, space, progressive,
                                 [&colours, n](std::uint32_t y, JSAMPLE* row) {
                                     for (std::size_t x = 0; x < kQuadrantWidth; ++x) {
                                         const auto& c = quadrantAt(colours, x, y);
                                         for (std::size_t ch = 0; ch < n; ++ch) row[x * n + ch] = ch < 3 ? c[ch] : 255;
                                     }
                                 });
}

DecodeBudget drawnAt(std::size_t w, std::size_t h, std::size_t coverSide = 0) {
    DecodeBudget budget;
    budget.maxWidth = w;
    budget.maxHeight = h;
    budget.coverSide = coverSide;
    return budget;
}

}  // namespace

TEST(ImageDecoderTest, PNGAndJPEGDecodeAtTheirSizeOrDownToTheDrawnSize) {
    const auto rgba = halves(400, 200, {{255, 0, 0, 255}}, {{0, 0, 255, 255}});
    const auto png = *detail::encodePNG(rgba, 400, 200);
    const auto jpeg = *detail::encodeJPEG(rgba, 400, 200, 0.9);
    struct Case {
        const char* name;
        const std::string& bytes;
        DecodeBudget budget;
        ImageSize expected;
        int tolerance;
    };
    const Case cases[] = {
        {"png whole", png, {}, {400, 200}, 0},
        {"png to a width", png, drawnAt(100, 0), {100, 50}, 0},
        {"png to a box", png, drawnAt(120, 20), {40, 20}, 0},
        {"png smaller than drawn", png, drawnAt(1000, 1000), {400, 200}, 0},
        {"png to cover a square", png, drawnAt(0, 0, 50), {100, 50}, 0},
        {"png to a box before the square", png, drawnAt(120, 0, 100), {120, 60}, 0},
        {"jpeg whole", jpeg, {}, {400, 200}, 12},
        {"jpeg by a DCT eighth", jpeg, drawnAt(50, 50), {50, 25}, 12},
        {"jpeg between scales", jpeg, drawnAt(130, 0), {130, 65}, 12},
        {"jpeg to one pixel tall", jpeg, drawnAt(0, 1), {2, 1}, 60},
        {"jpeg to cover a square", jpeg, drawnAt(0, 0, 30), {60, 30}, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(detail::peekImageSize(c.bytes), (ImageSize{400, 200}));
        const auto image = detail::decodeImage(c.bytes, c.budget);
        ASSERT_TRUE(image);
        EXPECT_EQ((ImageSize{image->width, image->height}), c.expected);
        EXPECT_EQ(image->pixels.size(), image->width * image->height * 4);
        if (&c.bytes == &jpeg) {
            EXPECT_FALSE(image->hasAlpha);
        }
        // Away from the seam the halves keep their colours.
        expectNear(pixel(*image, 0, image->height / 2), {{255, 0, 0, 255}}, c.tolerance);
        expectNear(pixel(*image, image->width - 1, image->height / 2), {{0, 0, 255, 255}}, c.tolerance);
    }
}

TEST(ImageDecoderTest, EveryKindOfPNGAndJPEGDecodesToItsColours) {
    const Quadrants colours{{{{255, 0, 0, 255}}, {{0, 255, 0, 128}}, {{0, 0, 255, 255}}, {{255, 255, 255, 0}}}};
    const Quadrants opaque{{{{255, 0, 0, 255}}, {{0, 160, 0, 255}}, {{0, 0, 255, 255}}, {{255, 255, 255, 255}}}};
    const Quadrants grey{{{{0, 0, 0, 255}}, {{85, 85, 85, 255}}, {{170, 170, 170, 255}}, {{255, 255, 255, 255}}}};
    const Quadrants greyAlpha{{{{0, 0, 0, 255}}, {{85, 85, 85, 0}}, {{170, 170, 170, 128}}, {{255, 255, 255, 255}}}};
    const Quadrants blackWhite{{{{0, 0, 0, 255}}, {{255, 255, 255, 255}}, {{255, 255, 255, 255}}, {{0, 0, 0, 255}}}};
    struct Case {
        const char* name;
        std::string bytes;
        const Quadrants& expected;
        bool hasAlpha;
        int tolerance;
    };
    const Case cases[] = {
        {"png rgba", quadrantPNG(colours, {PNG_COLOR_TYPE_RGBA, 8}), colours, true, 0},
        {"png rgba 16 bits", quadrantPNG(colours, {PNG_COLOR_TYPE_RGBA, 16}), colours, true, 0},
        {"png rgba interlaced", quadrantPNG(colours, {PNG_COLOR_TYPE_RGBA, 8, true}), colours, true, 0},
        {"png rgb", quadrantPNG(opaque, {PNG_COLOR_TYPE_RGB, 8}), opaque, false, 0},
        {"png rgb 16 bits interlaced", quadrantPNG(opaque, {PNG_COLOR_TYPE_RGB, 16, true}), opaque, false, 0},
        {"png palette", quadrantPNG(opaque, {PNG_COLOR_TYPE_PALETTE, 8}), opaque, false, 0},
        {"png palette of 2 bits with alpha", quadrantPNG(colours, {PNG_COLOR_TYPE_PALETTE, 2}), colours, true, 0},
        {"png grey", quadrantPNG(grey, {PNG_COLOR_TYPE_GRAY, 8}), grey, false, 0},
        {"png grey of 1 bit", quadrantPNG(blackWhite, {PNG_COLOR_TYPE_GRAY, 1}), blackWhite, false, 0},
        {"png grey with alpha", quadrantPNG(greyAlpha, {PNG_COLOR_TYPE_GRAY_ALPHA, 8}), greyAlpha, true, 0},
        {"jpeg", quadrantJPEG(opaque, JCS_RGB, false), opaque, false, 8},
        {"jpeg progressive", quadrantJPEG(opaque, JCS_RGB, true), opaque, false, 8},
        {"jpeg grey", quadrantJPEG(grey, JCS_GRAYSCALE, false), grey, false, 8},
        {"jpeg cmyk", quadrantJPEG(opaque, JCS_CMYK, false), opaque, false, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto image = detail::decodeImage(c.bytes);
        ASSERT_TRUE(image);
        ASSERT_EQ((ImageSize{image->width, image->height}), (ImageSize{kQuadrantWidth, kQuadrantHeight}));
        EXPECT_EQ(image->hasAlpha, c.hasAlpha);
        // The middle of each quadrant, away from the edges JPEG blurs.
        for (std::size_t q = 0; q < 4; ++q) {
            const std::size_t x = kQuadrantWidth / 4 + (q % 2) * kQuadrantWidth / 2;
            const std::size_t y = kQuadrantHeight / 4 + (q / 2) * kQuadrantHeight / 2;
            const auto& e = c.expected[q];
            if (e[3] == 0) {
                EXPECT_EQ(pixel(*image, x, y)[3], 0) << "quadrant " << q;
                continue;
            }
            expectNear(pixel(*image, x, y), {{e[0], e[1], e[2], e[3]}}, c.tolerance);
        }
    }
}

TEST(ImageDecoderTest, AveragingWeighsColourByAlpha) {
    // Transparent black beside opaque green: one pixel of half-transparent green.
    const auto png = *detail::encodePNG(halves(2, 2, {{0, 0, 0, 0}}, {{0, 200, 0, 255}}), 2, 2);
    const auto image = detail::decodeImage(png, drawnAt(1, 1));
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->hasAlpha);
    expectNear(pixel(*image, 0, 0), {{0, 200, 0, 128}}, 1);

    // Through the bitmap, premultiplied as drawing wants it.
    const auto bitmap = CGImage::decode(png, drawnAt(1, 1));
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->pixelAt(0, 0), (CGImage::Pixel{0, 100, 0, 128}));
}

TEST(ImageDecoderTest, DecompressionBombsAreMeasuredButNeverDecoded) {
    const auto bomb = fixtures::bombPNG(8192, 8192);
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
    tight.maxPixels = 300 * 200 - 1;
    EXPECT_FALSE(detail::decodeImage(small, tight));
    tight.maxPixels = 300 * 200;
    const auto image = detail::decodeImage(small, tight);
    ASSERT_TRUE(image);
    EXPECT_FALSE(image->hasAlpha);
    expectNear(pixel(*image, 299, 199), {{0, 0, 0, 255}}, 0);
}

TEST(ImageDecoderTest, PicturesHeldWholeWhileDecodedAreBoundedAndGiveBackTheirMemory) {
    // An interlaced PNG is held whole until its last pass: past 16 megapixels it is refused.
    EXPECT_FALSE(detail::decodeImage(fixtures::bombPNG(4097, 4096, true), drawnAt(64, 64)));

    // Decodes that fail after their memory was counted give it back: were it
    // kept, these twenty-four would hold all that decodes in flight may, and
    // the last decode would wait for ever.
    const auto interlaced = fixtures::bombPNG(1024, 1024, true);
    const auto cut = interlaced.substr(0, interlaced.size() - 20);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&cut] {
            for (int i = 0; i < 6; ++i) EXPECT_FALSE(detail::decodeImage(cut));
        });
    for (auto& thread : threads) thread.join();
    const auto whole = detail::decodeImage(fixtures::bombPNG(2048, 2048, true), drawnAt(64, 64));
    ASSERT_TRUE(whole);
    EXPECT_EQ((ImageSize{whole->width, whole->height}), (ImageSize{64, 64}));
    expectNear(pixel(*whole, 63, 63), {{0, 0, 0, 255}}, 0);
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
    for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<std::uint8_t>(i * 37);
    const auto png = detail::encodePNG(rgba, 5, 3);
    ASSERT_TRUE(png);
    const auto back = detail::decodeImage(*png);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pixels, rgba);

    EXPECT_FALSE(detail::encodePNG(rgba, 0, 3));
    EXPECT_FALSE(detail::encodePNG(rgba, 5, 4));  // fewer pixels than the size
    EXPECT_FALSE(detail::encodeJPEG(std::vector<std::uint8_t>(70000 * 4), 70000, 1, 0.5));  // past JPEG's sides
}
