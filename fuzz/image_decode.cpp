// Picture decoding: the header peek, a decode under the default budget and
// one bounded to a drawn size, and the bitmap the platform makes of it.
// Input: the bytes of a PNG or JPEG.
#include <algorithm>

#include "FuzzSupport.h"
#include "UIKit/CGImage.h"
#include "UIKit/ImageDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(fuzz::text(data, size));
    const auto peeked = detail::peekImageSize(bytes);

    const auto full = detail::decodeImage(bytes);
    if (full) {
        fuzz::check(peeked && *peeked == detail::ImageSize{full->width, full->height}, "the peek and decode differ");
        fuzz::check(full->width * full->height <= detail::kDefaultMaxImagePixels, "a decode past the budget");
        fuzz::check(full->pixels.size() == full->width * full->height * 4, "pixels of the wrong size");
    }

    detail::DecodeBudget drawn;
    drawn.maxWidth = 37;
    drawn.maxHeight = 23;
    if (const auto small = detail::decodeImage(bytes, drawn)) {
        fuzz::check(full.has_value(), "a bounded decode of what does not decode");
        fuzz::check(small->width <= 37 && small->height <= 23, "a decode past the drawn size");
        fuzz::check(small->pixels.size() == small->width * small->height * 4, "pixels of the wrong size");
        const auto expected = detail::fittedImageSize({full->width, full->height}, drawn);
        fuzz::check(expected == detail::ImageSize{small->width, small->height}, "a bounded decode of another size");
    }

    if (const auto image = CGImage::decode(bytes, drawn)) {
        // What the encoders make of it decodes again to the same size.
        const auto png = image->pngData();
        fuzz::check(png.has_value(), "a decoded picture cannot be written");
        const auto again = detail::decodeImage(*png);
        fuzz::check(again && again->width == image->width() && again->height == image->height(),
                    "a written picture does not read back");
    }
    return 0;
}
