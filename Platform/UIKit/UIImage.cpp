/*
 * Builds images from encoded bytes, files, bitmaps and the main bundle, caches bundle images by
 * name for the whole process, and draws images into the current UIGraphics context. imageNamed
 * turns a name into candidate paths and loads the first that decodes through
 * imageWithContentsOfFile and imageWithData. The rendering-mode and cap-inset variants start from
 * copy, which shares the bitmap and returns a new object, so an image is not changed after it is
 * handed out.
 */
#include "UIImage.h"

#include <map>
#include <mutex>

#include "CGContext.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/Singleton.h"
#include "Render/CairoDrawing.h"
#include "UIGraphics.h"

namespace {
// Held only around lookups and inserts in gCache, not while files are read and decoded.
std::mutex gCacheMutex;
std::map<std::string, std::shared_ptr<UIImage>> gCache;

const GlobalStateReset kNamedImageCacheReset(ResetStage::State, [] { UIImage::clearNamedImageCache(); });
}  // namespace

UIImage::UIImage(CGImageRef cgImage, CGFloat scale, UIImageOrientation orientation)
    : _cgImage(std::move(cgImage)), _scale(scale > 0 ? scale : 1), _orientation(orientation) {}

std::shared_ptr<UIImage> UIImage::imageWithData(const std::string& bytes, CGFloat scale,
                                                const detail::DecodeBudget& budget) {
    auto cg = CGImage::decode(bytes, budget);
    if (!cg) return nullptr;
    return std::make_shared<UIImage>(std::move(cg), scale, UIImageOrientationUp);
}

std::shared_ptr<UIImage> UIImage::imageWithContentsOfFile(const std::string& path) {
    auto bytes = NSFileManager::defaultManager().contentsAtPath(path);
    if (!bytes) return nullptr;
    CGFloat scale = 1;
    auto base = NSLastPathComponent(path);
    if (base.find("@2x.") != std::string::npos) scale = 2;
    if (base.find("@3x.") != std::string::npos) scale = 3;
    return imageWithData(*bytes, scale);
}

std::shared_ptr<UIImage> UIImage::imageWithCGImage(CGImageRef cgImage, CGFloat scale, UIImageOrientation orientation) {
    if (!cgImage) return nullptr;
    return std::make_shared<UIImage>(std::move(cgImage), scale, orientation);
}

std::shared_ptr<UIImage> UIImage::imageNamed(const std::string& name) {
    if (name.empty()) return nullptr;
    {
        std::lock_guard lock(gCacheMutex);
        auto it = gCache.find(name);
        if (it != gCache.end()) return it->second;
    }
    const std::string& root = NSBundle::mainBundle().bundlePath();
    std::string stem = name, ext;
    auto dot = name.rfind('.');
    // Only a .png or .jpg extension is split off; "logo.gif" stays the whole stem and still gets
    // .png and .jpg appended.
    if (dot != std::string::npos && (name.substr(dot) == ".png" || name.substr(dot) == ".jpg")) {
        stem = name.substr(0, dot);
        ext = name.substr(dot);
    }
    std::vector<std::string> candidates;
    for (const char* e : {".png", ".jpg"}) {
        if (!ext.empty() && ext != e) continue;
        candidates.push_back(stem + "@2x" + e);
        candidates.push_back(stem + e);
    }
    std::shared_ptr<UIImage> image;
    // Each candidate is tried at the bundle root and then under Images/; a file that exists but
    // fails to decode lets the search go on.
    for (const char* dir : {"", "Images/"})
        for (const auto& c : candidates) {
            auto path = root + "/" + dir + c;
            if (!NSFileManager::defaultManager().fileExistsAtPath(path)) continue;
            image = imageWithContentsOfFile(path);
            if (image) break;
        }
    if (!image) return nullptr;
    // Only a successful load is named and cached; a miss is not remembered, so the next call
    // searches the files again.
    image->_name = name;
    std::lock_guard lock(gCacheMutex);
    gCache[name] = image;
    return image;
}

void UIImage::clearNamedImageCache() {
    std::lock_guard lock(gCacheMutex);
    gCache.clear();
}

CGSize UIImage::size() const {
    if (!_cgImage) return CGSizeZero;
    // Pixels are divided by the scale, then the sides swap for quarter-turned orientations: 100 x
    // 60 pixels at scale 2 with Left orientation gives 30 x 50 points.
    double w = static_cast<double>(_cgImage->width()) / _scale, h = static_cast<double>(_cgImage->height()) / _scale;
    bool swap = _orientation == UIImageOrientationLeft || _orientation == UIImageOrientationRight ||
                _orientation == UIImageOrientationLeftMirrored || _orientation == UIImageOrientationRightMirrored;
    return swap ? CGSizeMake(h, w) : CGSizeMake(w, h);
}

std::shared_ptr<UIImage> UIImage::copy() const {
    // Every attribute the constructor does not take is copied field by field below, so a new field
    // has to be copied here as well.
    auto c = std::make_shared<UIImage>(_cgImage, _scale, _orientation);
    c->_renderingMode = _renderingMode;
    c->_capInsets = _capInsets;
    c->_resizingMode = _resizingMode;
    c->_name = _name;
    return c;
}

std::shared_ptr<UIImage> UIImage::imageWithRenderingMode(UIImageRenderingMode mode) const {
    auto c = copy();
    c->_renderingMode = mode;
    return c;
}

std::shared_ptr<UIImage> UIImage::resizableImageWithCapInsets(UIEdgeInsets insets, UIImageResizingMode mode) const {
    auto c = copy();
    c->_capInsets = insets;
    c->_resizingMode = mode;
    return c;
}

std::shared_ptr<UIImage> UIImage::stretchableImageWithLeftCapWidth(long left, long top) const {
    auto s = size();
    UIEdgeInsets in;
    in.left = static_cast<CGFloat>(left);
    in.top = static_cast<CGFloat>(top);
    // The caps leave a one-point middle: a 20-point-wide image with a left cap of 5 gets a right
    // cap of 20 - 5 - 1 = 14. A zero cap on an axis leaves both insets on that axis at zero.
    in.right = left > 0 ? s.width - static_cast<CGFloat>(left) - 1 : 0;
    in.bottom = top > 0 ? s.height - static_cast<CGFloat>(top) - 1 : 0;
    return resizableImageWithCapInsets(in, UIImageResizingModeStretch);
}

void UIImage::drawInRect(CGRect rect) const { drawInRect(rect, kCGBlendModeNormal, 1); }

void UIImage::drawInRect(CGRect rect, int blendMode, CGFloat alpha) const {
    auto ctx = UIGraphicsGetCurrentContext();
    if (!ctx || !_cgImage) return;
    // Saving first means restoreGState undoes the blend mode and alpha set here. The alpha
    // multiplies the context's own, so 0.5 in a context at 0.8 draws at 0.4.
    ctx->saveGState();
    ctx->setBlendMode(static_cast<CGBlendMode>(blendMode));
    ctx->setAlpha(ctx->alpha() * alpha);
    // A resizable image keeps its caps; an upright one in a view is drawn as
    // an image view draws it.
    if (_capInsets != UIEdgeInsetsZero || (ctx->cairoTarget() && _orientation == UIImageOrientationUp))
        ctx->drawWithCairo([&](cairo_t* cr) { detail::drawUIImage(cr, *this, rect, std::nullopt); });
    else
        ctx->drawImageUpright(rect, *_cgImage, _orientation);
    ctx->restoreGState();
}

void UIImage::drawAtPoint(CGPoint p) const {
    auto s = size();
    drawInRect(CGRectMake(p.x, p.y, s.width, s.height));
}

std::optional<std::string> UIImagePNGRepresentation(const std::shared_ptr<UIImage>& image) {
    if (!image || !image->CGImage()) return std::nullopt;
    return image->CGImage()->pngData();
}

std::optional<std::string> UIImageJPEGRepresentation(const std::shared_ptr<UIImage>& image, CGFloat quality) {
    if (!image || !image->CGImage()) return std::nullopt;
    return image->CGImage()->jpegData(quality);
}
