#pragma once
// An image: a bitmap with a scale (points = pixels / scale), an orientation,
// a rendering mode (template images take the tint colour) and cap insets
// (stretchable images). Images are immutable; the "with" operations answer
// new images.
#include <memory>
#include <optional>
#include <string>

#include "CGImage.h"
#include "UIColor.h"

enum UIImageOrientation : int {
    UIImageOrientationUp = 0,
    UIImageOrientationDown = 1,
    UIImageOrientationLeft = 2,
    UIImageOrientationRight = 3,
    UIImageOrientationUpMirrored = 4,
    UIImageOrientationDownMirrored = 5,
    UIImageOrientationLeftMirrored = 6,
    UIImageOrientationRightMirrored = 7,
};

enum UIImageRenderingMode : int {
    UIImageRenderingModeAutomatic = 0,
    UIImageRenderingModeAlwaysOriginal = 1,
    UIImageRenderingModeAlwaysTemplate = 2,
};

enum UIImageResizingMode : int { UIImageResizingModeTile = 0, UIImageResizingModeStretch = 1 };

class UIImage : public std::enable_shared_from_this<UIImage> {
public:
    UIImage(CGImageRef cgImage, CGFloat scale, UIImageOrientation orientation);

    // A PNG (or JPEG) of the main bundle: "name", "name.png", "name@2x.png",
    // "name.jpg", at the bundle's top or in its "Images" folder; nothing when
    // missing. Images are cached by name for the run.
    static std::shared_ptr<UIImage> imageNamed(const std::string& name);
    // Pictures from outside pass their budget (pixels, the size drawn in pixels).
    static std::shared_ptr<UIImage> imageWithData(const std::string& bytes, CGFloat scale = 1,
                                                  const detail::DecodeBudget& budget = {});
    static std::shared_ptr<UIImage> imageWithContentsOfFile(const std::string& path);
    static std::shared_ptr<UIImage> imageWithCGImage(CGImageRef cgImage, CGFloat scale = 1,
                                                     UIImageOrientation orientation = UIImageOrientationUp);
    // Forgets the cache of named images (a test's restart does it too).
    static void clearNamedImageCache();

    CGSize size() const;  // in points, orientation applied
    CGFloat scale() const { return _scale; }
    UIImageOrientation imageOrientation() const { return _orientation; }
    const CGImageRef& CGImage() const { return _cgImage; }
    UIImageRenderingMode renderingMode() const { return _renderingMode; }
    UIEdgeInsets capInsets() const { return _capInsets; }
    UIImageResizingMode resizingMode() const { return _resizingMode; }
    long leftCapWidth() const { return static_cast<long>(_capInsets.left); }
    long topCapHeight() const { return static_cast<long>(_capInsets.top); }
    // The bundle name for named images.
    const std::optional<std::string>& name() const { return _name; }

    std::shared_ptr<UIImage> imageWithRenderingMode(UIImageRenderingMode mode) const;
    std::shared_ptr<UIImage> resizableImageWithCapInsets(UIEdgeInsets insets,
                                                         UIImageResizingMode mode = UIImageResizingModeTile) const;
    // Caps: left and right = leftCapWidth (right = width - left - 1), top likewise.
    std::shared_ptr<UIImage> stretchableImageWithLeftCapWidth(long leftCapWidth, long topCapHeight) const;

    // Draws into the current UIGraphics context (nothing without one).
    void drawInRect(CGRect rect) const;
    void drawInRect(CGRect rect, int blendMode, CGFloat alpha) const;
    void drawAtPoint(CGPoint point) const;

private:
    std::shared_ptr<UIImage> copy() const;

    CGImageRef _cgImage;
    CGFloat _scale = 1;
    UIImageOrientation _orientation = UIImageOrientationUp;
    UIImageRenderingMode _renderingMode = UIImageRenderingModeAutomatic;
    UIEdgeInsets _capInsets;
    UIImageResizingMode _resizingMode = UIImageResizingModeTile;
    std::optional<std::string> _name;
};

std::optional<std::string> UIImagePNGRepresentation(const std::shared_ptr<UIImage>& image);
std::optional<std::string> UIImageJPEGRepresentation(const std::shared_ptr<UIImage>& image, CGFloat quality);
