#pragma once
// Pictures from outside: PNG through libpng, JPEG through libjpeg-turbo, each
// under a budget of pixels and decoded at most at the size it is drawn; and
// the PNG and JPEG encoders. Pure functions, safe on any thread.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace detail {

struct ImageSize {
    std::size_t width = 0, height = 0;
    bool operator==(const ImageSize&) const = default;
};

struct DecodedImage {
    std::size_t width = 0, height = 0;
    bool hasAlpha = false;
    std::vector<std::uint8_t> pixels;  // RGBA, straight alpha
};

// Pixels (width x height, as the file states them) past which a picture is not
// decoded at all: twice the pixels of the largest poster, creative or page
// picture seen, half those of a decompression bomb of 8192 x 8192.
inline constexpr std::size_t kDefaultMaxImagePixels = 8192u * 4096u;
// Longest side decoded at all, whatever the pixel budget.
inline constexpr std::size_t kMaxImageSide = 16384;
// Most bytes of one picture taken from outside (an answer, a cached file).
inline constexpr std::size_t kMaxImageBytes = 16u << 20;

struct DecodeBudget {
    std::size_t maxPixels = kDefaultMaxImagePixels;
    // The drawn size in pixels: a larger picture is decoded down to fit
    // within it, its aspect kept (JPEG by DCT scaling, then both formats by
    // averaging). 0: no bound on that side.
    std::size_t maxWidth = 0, maxHeight = 0;
};

// The picture's size from its header alone (no pixel is decoded); nothing for
// anything but a PNG or a JPEG whose header can be read.
std::optional<ImageSize> peekImageSize(const std::string& bytes);

// The decoded picture; nothing for what is not a whole PNG or JPEG, and for a
// picture past the budget's pixels or kMaxImageSide.
std::optional<DecodedImage> decodeImage(const std::string& bytes, const DecodeBudget& budget = {});

// The size a picture of `size` is decoded at under `budget` (aspect kept,
// never enlarged, at least 1 x 1).
ImageSize fittedImageSize(ImageSize size, const DecodeBudget& budget);

// Encoders of packed RGBA rows (straight alpha); the JPEG drops the alpha.
std::optional<std::string> encodePNG(const std::vector<std::uint8_t>& rgba, std::size_t width, std::size_t height);
std::optional<std::string> encodeJPEG(const std::vector<std::uint8_t>& rgba, std::size_t width, std::size_t height,
                                      double quality);

}  // namespace detail
