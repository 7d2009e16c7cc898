#pragma once
// UIImage(ResizeCategory): redraws an image upright at a size (times the
// main screen's scale), or fitted within bounds.
#include <memory>

#include "UIKit/UIImage.h"

// The receiver itself when its bitmap already has that pixel size; nothing
// when no context can be had or the orientation is not one of the eight.
std::shared_ptr<UIImage> resizedImageToSize(const std::shared_ptr<UIImage>& image, CGSize size);
std::shared_ptr<UIImage> resizedImageToFitInSize(const std::shared_ptr<UIImage>& image, CGSize bounds,
                                                 bool scaleIfSmaller);
