#pragma once
// UIImage(Stretching): stretchable images capped at their middle.
#include <memory>

#include "UIKit/UIImage.h"

std::shared_ptr<UIImage> stratchable(const UIImage& image);
std::shared_ptr<UIImage> horizontalStretching(const UIImage& image);
std::shared_ptr<UIImage> verticalStretching(const UIImage& image);
