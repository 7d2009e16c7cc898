/*
 * Makes stretchable copies of an image whose caps sit at half its width, its height or both, in
 * points and truncated. A cap of 0 leaves that axis uncapped.
 */
#include "UIImage+Stretching.h"

std::shared_ptr<UIImage> stratchable(const UIImage& image) {
    CGSize s = image.size();
    return image.stretchableImageWithLeftCapWidth(static_cast<long>(s.width / 2), static_cast<long>(s.height / 2));
}

std::shared_ptr<UIImage> horizontalStretching(const UIImage& image) {
    return image.stretchableImageWithLeftCapWidth(static_cast<long>(image.size().width / 2), 0);
}

std::shared_ptr<UIImage> verticalStretching(const UIImage& image) {
    return image.stretchableImageWithLeftCapWidth(0, static_cast<long>(image.size().height / 2));
}
