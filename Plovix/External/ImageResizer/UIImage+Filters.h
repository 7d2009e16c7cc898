#pragma once
// UIImage(Filters): a Gaussian blur and a box blur of the image's bitmap.
#include <memory>

#include "UIKit/UIImage.h"

// Gaussian blur with the radius as its standard deviation, edges extended;
// same size and scale as the receiver. Nothing for an image without a bitmap.
std::shared_ptr<UIImage> blurWithRadius(const UIImage& image, double radius);
// Box blur of the 32-bit bitmap; the amount (0 to 1, else 0.5) times 100
// gives the odd kernel size, at least 1. Nothing when the blur fails.
std::shared_ptr<UIImage> acceleratedBlurWithRadius(const UIImage& image, double blur);
// The kernel size for an amount (0.5 gives 49).
long boxBlurKernelSize(double blur);
