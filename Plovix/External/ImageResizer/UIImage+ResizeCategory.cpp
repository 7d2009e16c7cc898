/*
 * Resizes an image's bitmap to a size in points at the screen's scale and draws it upright. An
 * affine transform for each orientation maps the stored bitmap into its displayed frame, and a
 * flip scales it into a new image context. resizedImageToFitInSize picks the largest aspect-kept
 * size within the bounds and passes it on.
 */
#include "UIImage+ResizeCategory.h"

#include <cmath>

#include "Foundation/NSLog.h"
#include "UIKit/CGContext.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIScreen.h"

namespace {
bool isSideways(int orientation) {
    return orientation == UIImageOrientationLeft || orientation == UIImageOrientationRight ||
           orientation == UIImageOrientationLeftMirrored || orientation == UIImageOrientationRightMirrored;
}
}  // namespace

// The target in pixels is the size times the screen scale; when it equals the bitmap's pixels, the
// same image object is returned.
std::shared_ptr<UIImage> resizedImageToSize(const std::shared_ptr<UIImage>& image, CGSize size) {
    if (!image || !image->CGImage()) return nullptr;
    CGFloat screenScale = UIScreen::mainScreen()->scale();
    CGSize dst = CGSizeMake(size.width * screenScale, size.height * screenScale);
    auto srcW = static_cast<CGFloat>(image->CGImage()->width()),
         srcH = static_cast<CGFloat>(image->CGImage()->height());
    if (dst == CGSizeMake(srcW, srcH)) return image;
    // The ratio is taken from the width before any sideways swap. For example, 100×50 points at
    // scale 2 against a 400×200 bitmap gives dst 200×100 and ratio 0.5.
    CGFloat ratio = dst.width / srcW;

    CGAffineTransform t = CGAffineTransformIdentity;
    int orientation = image->imageOrientation();
    switch (orientation) {
        case UIImageOrientationUp:
            break;
        case UIImageOrientationDown:
            // Down maps bitmap point (x, y) to (srcW − x, srcH − y), a half turn within the same
            // rectangle.
            t = CGAffineTransformRotate(CGAffineTransformTranslate(t, srcW, srcH), M_PI);
            break;
        case UIImageOrientationLeft:
            // Left maps (x, y) to (y, srcW − x) and Right maps it to (srcH − y, x), so the srcW ×
            // srcH rect becomes srcH × srcW.
            t = CGAffineTransformRotate(CGAffineTransformTranslate(t, 0, srcW), 3 * M_PI / 2);
            break;
        case UIImageOrientationRight:
            t = CGAffineTransformRotate(CGAffineTransformTranslate(t, srcH, 0), M_PI / 2);
            break;
        case UIImageOrientationUpMirrored:
            t = CGAffineTransformScale(CGAffineTransformTranslate(t, srcW, 0), -1, 1);
            break;
        case UIImageOrientationDownMirrored:
            t = CGAffineTransformScale(CGAffineTransformTranslate(t, 0, srcH), 1, -1);
            break;
        // The two mirrored sideways images are drawn with the sideways flip
        // below, under which each needs the other's usual transform; with
        // the usual pairing half of the image would fall outside the context.
        case UIImageOrientationLeftMirrored:
            t = CGAffineTransformRotate(CGAffineTransformScale(t, -1, 1), M_PI / 2);
            break;
        case UIImageOrientationRightMirrored:
            t = CGAffineTransformRotate(CGAffineTransformScale(CGAffineTransformTranslate(t, srcH, srcW), -1, 1),
                                        3 * M_PI / 2);
            break;
        // Only the eight orientation values are handled; any other value yields null.
        default:
            // Refused without taking the process down.
            PLog("UIImage", "Invalid image orientation");
            return nullptr;
    }
    // Sideways images swap the destination's sides because the drawn rectangle is turned a
    // quarter.
    if (isSideways(orientation)) dst = CGSizeMake(dst.height, dst.width);

    auto outer = UIGraphicsGetCurrentContext();
    UIGraphicsBeginImageContextWithOptions(dst, false, image->scale());
    auto context = UIGraphicsGetCurrentContext();
    // If beginning the context failed, the outer context is still current, and nothing is drawn
    // into it.
    if (context == outer) return nullptr;
    // After t, points map through (x, y) → (ratio·x, ratio·(srcH − y)) when upright, or
    // (ratio·(srcH − x), ratio·y) when sideways, which flips the whole drawing.
    if (isSideways(orientation)) {
        CGContextScaleCTM(context, -ratio, ratio);
        CGContextTranslateCTM(context, -srcH, 0);
    } else {
        CGContextScaleCTM(context, ratio, -ratio);
        CGContextTranslateCTM(context, 0, -srcH);
    }
    CGContextConcatCTM(context, t);
    CGContextDrawImage(context, CGRectMake(0, 0, srcW, srcH), image->CGImage());
    auto result = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return result;
}

std::shared_ptr<UIImage> resizedImageToFitInSize(const std::shared_ptr<UIImage>& image, CGSize bounds,
                                                 bool scaleIfSmaller) {
    if (!image || !image->CGImage()) return nullptr;
    auto srcW = static_cast<CGFloat>(image->CGImage()->width()),
         srcH = static_cast<CGFloat>(image->CGImage()->height());
    // For sideways images the bounds are swapped so they compare against the stored bitmap's own
    // width and height.
    if (isSideways(image->imageOrientation())) bounds = CGSizeMake(bounds.height, bounds.width);
    CGSize dst;
    // The source keeps its own size only when it is smaller on both axes and scaleIfSmaller is
    // false.
    if (!scaleIfSmaller && srcW < bounds.width && srcH < bounds.height) {
        dst = CGSizeMake(srcW, srcH);
    } else {
        CGFloat wRatio = bounds.width / srcW, hRatio = bounds.height / srcH;
        // The tighter ratio wins: a 400×300 bitmap in 200×200 bounds gives ratios 0.5 and about
        // 0.67, so the result is 200×150.
        if (wRatio < hRatio)
            dst = CGSizeMake(bounds.width, std::floor(static_cast<float>(srcH * wRatio)));
        else
            dst = CGSizeMake(std::floor(static_cast<float>(srcW * hRatio)), bounds.height);
    }
    return resizedImageToSize(image, dst);
}
