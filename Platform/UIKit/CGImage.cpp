/*
 * Holds 8-bit bitmaps and converts between decoded straight RGBA and the stored layouts. decode
 * stores opaque images as packed RGB and others as premultiplied RGBA; pixelAt reads any supported
 * layout back as one premultiplied pixel; the encoders rebuild straight RGBA through pixelAt
 * before handing it to the PNG or JPEG writer.
 */
#include "CGImage.h"

#include <algorithm>

CGImage::CGImage(std::size_t width, std::size_t height, std::size_t bitsPerPixel, std::size_t bytesPerRow,
                 std::uint32_t bitmapInfo, std::vector<std::uint8_t> data)
    : _width(width),
      _height(height),
      _bitsPerPixel(bitsPerPixel),
      _bytesPerRow(bytesPerRow),
      _bitmapInfo(bitmapInfo),
      _data(std::move(data)) {
    // Forces the buffer to exactly bytesPerRow times height, zero-padding short data and trimming
    // long data, so any in-range pixel can be indexed.
    _data.resize(_bytesPerRow * _height);
}

std::shared_ptr<CGImage> CGImage::decode(const std::string& bytes, const detail::DecodeBudget& budget) {
    auto decoded = detail::decodeImage(bytes, budget);
    if (!decoded) return nullptr;
    std::size_t w = decoded->width, h = decoded->height;
    const auto& src = decoded->pixels;  // RGBA straight
    // With no alpha the fourth byte is dropped, giving tightly packed 24-bit rows.
    if (!decoded->hasAlpha) {
        std::vector<std::uint8_t> rgb(w * h * 3);
        for (std::size_t i = 0; i < w * h; ++i)
            for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = src[i * 4 + c];
        return std::make_shared<CGImage>(w, h, 24, w * 3, kCGImageAlphaNone, std::move(rgb));
    }
    std::vector<std::uint8_t> rgba(w * h * 4);
    for (std::size_t i = 0; i < w * h; ++i) {
        unsigned a = src[i * 4 + 3];
        // Premultiplies with rounding: 200 at alpha 128 gives (25600+127)/255 = 100.
        for (int c = 0; c < 3; ++c) rgba[i * 4 + c] = static_cast<std::uint8_t>((src[i * 4 + c] * a + 127) / 255);
        rgba[i * 4 + 3] = static_cast<std::uint8_t>(a);
    }
    return std::make_shared<CGImage>(w, h, 32, w * 4, kCGImageAlphaPremultipliedLast, std::move(rgba));
}

CGImage::Pixel CGImage::pixelAt(std::size_t x, std::size_t y) const {
    // Out-of-range coordinates return the all-zero pixel.
    if (x >= _width || y >= _height) return {};
    // Rows are addressed through bytesPerRow, so any row padding is skipped.
    const std::uint8_t* p = _data.data() + y * _bytesPerRow + x * (_bitsPerPixel / 8);
    if (_bitsPerPixel == 24) return {p[0], p[1], p[2], 255};
    // Alpha-first layouts keep alpha in byte 0, skip layouts ignore a byte and report opaque, and
    // the remaining 32-bit layouts read alpha from byte 3.
    switch (alphaInfo()) {
        case kCGImageAlphaPremultipliedFirst:
        case kCGImageAlphaFirst:
            return {p[1], p[2], p[3], p[0]};
        case kCGImageAlphaNoneSkipFirst:
            return {p[1], p[2], p[3], 255};
        case kCGImageAlphaNoneSkipLast:
        case kCGImageAlphaNone:
            return {p[0], p[1], p[2], 255};
        default:
            return {p[0], p[1], p[2], p[3]};
    }
}

namespace {
std::vector<std::uint8_t> straightRGBA(const CGImage& img) {
    // Output is tightly packed at width times four bytes per row, whatever the source padding.
    std::vector<std::uint8_t> out(img.width() * img.height() * 4);
    for (std::size_t y = 0; y < img.height(); ++y)
        for (std::size_t x = 0; x < img.width(); ++x) {
            auto p = img.pixelAt(x, y);
            std::uint8_t* o = out.data() + (y * img.width() + x) * 4;
            // A fully transparent pixel has no recoverable colour, so it becomes all zeros and the
            // division below never sees zero.
            if (p.a == 0) {
                o[0] = o[1] = o[2] = o[3] = 0;
                continue;
            }
            // Undoes premultiplication with rounding and a clamp at 255: r 100 at alpha 128 gives
            // (25500+64)/128 = 199, and opaque pixels come back unchanged.
            o[0] = static_cast<std::uint8_t>(std::min(255u, (p.r * 255u + p.a / 2) / p.a));
            o[1] = static_cast<std::uint8_t>(std::min(255u, (p.g * 255u + p.a / 2) / p.a));
            o[2] = static_cast<std::uint8_t>(std::min(255u, (p.b * 255u + p.a / 2) / p.a));
            o[3] = p.a;
        }
    return out;
}
}  // namespace

std::optional<std::string> CGImage::pngData() const {
    if (_width == 0 || _height == 0) return std::nullopt;
    return detail::encodePNG(straightRGBA(*this), _width, _height);
}

std::optional<std::string> CGImage::jpegData(double quality) const {
    if (_width == 0 || _height == 0) return std::nullopt;
    return detail::encodeJPEG(straightRGBA(*this), _width, _height, quality);
}
