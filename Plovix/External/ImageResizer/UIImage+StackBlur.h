#pragma once
// UIImage(StackBlur): the Stack Blur of the image's bitmap (bytes 0, 1 and 2
// of each 4-byte pixel; byte 3 kept), radius clamped to kMaxStackBlurRadius.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "UIKit/UIImage.h"

// Beyond this radius the working tables would only grow, not the blur.
inline constexpr unsigned kMaxStackBlurRadius = 254;

// The receiver for radius 0 or an empty image; nothing when the blur fails.
std::shared_ptr<UIImage> stackBlur(const std::shared_ptr<UIImage>& image, unsigned radius);
// Redrawn into 8-bit RGBA, premultiplied alpha last, at its size in points.
std::shared_ptr<UIImage> normalize(const UIImage& image);
// Blurs 4-byte pixels in place; rows are bytesPerRow apart (0: width x 4).
// False, with the buffer untouched, when the sizes are invalid or memory is short.
bool applyStackBlurToBuffer(std::uint8_t* buffer, int width, int height, unsigned radius, std::size_t bytesPerRow = 0);
