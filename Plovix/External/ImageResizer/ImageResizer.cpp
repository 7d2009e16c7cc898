/*
 * Fills the target size with the image by scaling with the larger of the two axis factors and
 * centring the result. The overflow on one axis then lies outside the drawing context and is cut
 * off.
 */
#include "ImageResizer.h"

#include "Foundation/NSLog.h"
#include "UIKit/UIGraphics.h"

std::shared_ptr<UIImage> ImageResizer::imageByScalingAndCroppingForSize(CGSize target,
                                                                        const std::shared_ptr<UIImage>& image) {
    std::shared_ptr<UIImage> result;
    if (image) {
        CGSize size = image->size();
        CGSize scaled = target;
        CGPoint origin = CGPointZero;
        // An image already at the target size, or with a zero side, is drawn straight into the
        // target rect.
        if (size != target && size.width > 0 && size.height > 0) {
            CGFloat widthFactor = target.width / size.width, heightFactor = target.height / size.height;
            // Example: a 200×100 image into 100×100 gives factors 0.5 and 1, so scale 1 and
            // origin.x −50, cropping 50 points on each side.
            CGFloat scale = widthFactor > heightFactor ? widthFactor : heightFactor;
            scaled = CGSizeMake(size.width * scale, size.height * scale);
            if (widthFactor > heightFactor)
                origin.y = (target.height - scaled.height) / 2;
            else if (widthFactor < heightFactor)
                origin.x = (target.width - scaled.width) / 2;
        }
        auto outer = UIGraphicsGetCurrentContext();
        UIGraphicsBeginImageContextWithOptions(target, false, 0);
        // A failed begin leaves the outer context current; then nothing is drawn and the null
        // result is logged.
        if (UIGraphicsGetCurrentContext() != outer) {
            image->drawInRect(CGRectMake(origin.x, origin.y, scaled.width, scaled.height));
            result = UIGraphicsGetImageFromCurrentImageContext();
            UIGraphicsEndImageContext();
        }
    }
    if (!result) PLog("ImageResizer", "could not scale image");
    return result;
}
