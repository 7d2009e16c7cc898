#pragma once
// The image codecs (stb_image and stb_image_write), compiled privately into
// one source of ours.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace detail {
struct DecodedImage {
    std::size_t width = 0, height = 0;
    bool hasAlpha = false;
    std::vector<std::uint8_t> pixels;  // RGBA, straight alpha
};
std::optional<DecodedImage> stbDecode(const std::string& bytes);
std::optional<std::string> stbEncodePNG(const std::vector<std::uint8_t>& rgba, std::size_t w, std::size_t h);
std::optional<std::string> stbEncodeJPEG(const std::vector<std::uint8_t>& rgba, std::size_t w, std::size_t h,
                                         double quality);
}  // namespace detail
