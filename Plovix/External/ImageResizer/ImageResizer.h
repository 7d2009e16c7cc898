#pragma once
// Scales an image to fill a size exactly, aspect ratio kept, cropping the
// overflow evenly on both sides.
#include <memory>

#include "UIKit/UIImage.h"

class ImageResizer {
public:
    // Nothing (logged) when no image can be drawn.
    static std::shared_ptr<UIImage> imageByScalingAndCroppingForSize(CGSize targetSize,
                                                                     const std::shared_ptr<UIImage>& image);
};
