/*
 * Decodes PNG or JPEG bytes into RGBA pixels and encodes RGBA pixels as PNG or JPEG, all in
 * memory, with the stb codecs compiled here with file I/O off and their warnings silenced.
 * stbDecode reads the header first, so an oversized image is refused before any pixels are
 * allocated, then copies the library's buffer into an owned vector and frees it. The two encoders
 * stream the library's output through appendTo into a string, returning nothing if stb reports
 * failure.
 */
#include "StbImage.h"

#include <algorithm>
#include <climits>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace detail {

std::optional<DecodedImage> stbDecode(const std::string& bytes) {
    // stb takes the length as int, so input longer than INT_MAX is refused rather than truncated
    // by the cast.
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
    int w = 0, h = 0, n = 0;
    auto* buf = reinterpret_cast<const stbi_uc*>(bytes.data());
    if (!stbi_info_from_memory(buf, static_cast<int>(bytes.size()), &w, &h, &n)) return std::nullopt;
    // Refuse absurd sizes before allocating.
    if (w <= 0 || h <= 0 || static_cast<long long>(w) * h > 64LL * 1024 * 1024) return std::nullopt;
    // Asking for 4 channels makes stb expand grey, grey+alpha and RGB to RGBA, while n still
    // reports the file's own channel count, which is what hasAlpha reads: 2 is grey+alpha and 4 is
    // RGBA.
    stbi_uc* px = stbi_load_from_memory(buf, static_cast<int>(bytes.size()), &w, &h, &n, 4);
    if (!px) return std::nullopt;
    DecodedImage d;
    d.width = static_cast<std::size_t>(w);
    d.height = static_cast<std::size_t>(h);
    d.hasAlpha = n == 2 || n == 4;
    // Four bytes per pixel: a 3×2 image copies 24 bytes.
    d.pixels.assign(px, px + d.width * d.height * 4);
    stbi_image_free(px);
    return d;
}

namespace {
// Write callback for stb: context is the std::string the encoder passed, and each chunk stb emits
// is appended in order.
void appendTo(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}
}  // namespace

std::optional<std::string> stbEncodePNG(const std::vector<std::uint8_t>& rgba, std::size_t w, std::size_t h) {
    std::string out;
    // The stride is w*4 bytes (rows packed, no padding), so rgba must hold at least w*h*4 bytes.
    if (!stbi_write_png_to_func(appendTo, &out, static_cast<int>(w), static_cast<int>(h), 4, rgba.data(),
                                static_cast<int>(w * 4)))
        return std::nullopt;
    return out;
}

std::optional<std::string> stbEncodeJPEG(const std::vector<std::uint8_t>& rgba, std::size_t w, std::size_t h,
                                         double quality) {
    std::string out;
    // quality is a 0 to 1 fraction mapped onto stb's 1 to 100 scale: 0.85 gives 85, 0 or less
    // gives 1, and anything above 1 gives 100.
    int q = std::clamp(static_cast<int>(quality * 100), 1, 100);
    if (!stbi_write_jpg_to_func(appendTo, &out, static_cast<int>(w), static_cast<int>(h), 4, rgba.data(), q))
        return std::nullopt;
    return out;
}

}  // namespace detail
