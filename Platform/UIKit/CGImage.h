#pragma once
// A bitmap: 8 bits per component, either RGB (24 bits per pixel, no alpha)
// or RGBA with premultiplied alpha (32 bits per pixel). Rows may be padded.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ImageDecoder.h"

enum CGImageAlphaInfo : std::uint32_t {
    kCGImageAlphaNone = 0,
    kCGImageAlphaPremultipliedLast = 1,
    kCGImageAlphaPremultipliedFirst = 2,
    kCGImageAlphaLast = 3,
    kCGImageAlphaFirst = 4,
    kCGImageAlphaNoneSkipLast = 5,
    kCGImageAlphaNoneSkipFirst = 6,
};
inline constexpr std::uint32_t kCGBitmapAlphaInfoMask = 0x1F;

class CGImage {
public:
    CGImage(std::size_t width, std::size_t height, std::size_t bitsPerPixel, std::size_t bytesPerRow,
            std::uint32_t bitmapInfo, std::vector<std::uint8_t> data);

    // Decodes PNG or JPEG bytes within the budget (pixels, drawn size);
    // nothing for anything else or past the budget.
    static std::shared_ptr<CGImage> decode(const std::string& bytes, const detail::DecodeBudget& budget = {});

    std::size_t width() const { return _width; }
    std::size_t height() const { return _height; }
    std::size_t bitsPerComponent() const { return 8; }
    std::size_t bitsPerPixel() const { return _bitsPerPixel; }
    std::size_t bytesPerRow() const { return _bytesPerRow; }
    std::uint32_t bitmapInfo() const { return _bitmapInfo; }
    CGImageAlphaInfo alphaInfo() const { return static_cast<CGImageAlphaInfo>(_bitmapInfo & kCGBitmapAlphaInfoMask); }
    const std::vector<std::uint8_t>& data() const { return _data; }

    // Premultiplied RGBA of one pixel, each 0...255.
    struct Pixel {
        std::uint8_t r = 0, g = 0, b = 0, a = 0;
        bool operator==(const Pixel&) const = default;
    };
    Pixel pixelAt(std::size_t x, std::size_t y) const;

    // PNG and JPEG encodings (straight alpha in the PNG).
    std::optional<std::string> pngData() const;
    std::optional<std::string> jpegData(double quality) const;

private:
    std::size_t _width, _height, _bitsPerPixel, _bytesPerRow;
    std::uint32_t _bitmapInfo;
    std::vector<std::uint8_t> _data;
};

using CGImageRef = std::shared_ptr<CGImage>;

// Colour spaces: every bitmap here is device RGB; the type only keeps calls
// in their usual shape.
struct CGColorSpace {};
using CGColorSpaceRef = std::shared_ptr<CGColorSpace>;
inline CGColorSpaceRef CGColorSpaceCreateDeviceRGB() { return std::make_shared<CGColorSpace>(); }
inline CGColorSpaceRef CGImageGetColorSpace(const CGImageRef&) { return CGColorSpaceCreateDeviceRGB(); }

inline std::size_t CGImageGetWidth(const CGImageRef& i) { return i ? i->width() : 0; }
inline std::size_t CGImageGetHeight(const CGImageRef& i) { return i ? i->height() : 0; }
inline std::size_t CGImageGetBitsPerPixel(const CGImageRef& i) { return i ? i->bitsPerPixel() : 0; }
inline std::size_t CGImageGetBitsPerComponent(const CGImageRef& i) { return i ? i->bitsPerComponent() : 0; }
inline std::size_t CGImageGetBytesPerRow(const CGImageRef& i) { return i ? i->bytesPerRow() : 0; }
inline std::uint32_t CGImageGetBitmapInfo(const CGImageRef& i) { return i ? i->bitmapInfo() : 0; }
