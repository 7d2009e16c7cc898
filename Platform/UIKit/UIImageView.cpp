/*
 * Shows an image, a highlighted alternative or a timed series of frames, drawn in the bounds by
 * content mode and tinted for template images. startAnimating records a start time and, for two or
 * more frames, adds a repeating layer animation under the "contents" key. displayedImage then
 * works out the frame from the elapsed time on each draw.
 */
#include "UIImageView.h"

#include <cmath>

#include "CAAnimation.h"
#include "Render/CairoDrawing.h"

namespace {
// Marks the layer as moving while the frames change (the window redraws).
constexpr const char* kFramesAnimationKey = "contents";
}  // namespace

UIImageView::UIImageView(CGRect frame) : UIView(frame) { setUserInteractionEnabled(false); }

UIImageView::UIImageView(std::shared_ptr<UIImage> image) : UIView(CGRectZero), _image(std::move(image)) {
    setUserInteractionEnabled(false);
    if (_image) setFrame(CGRectMake(0, 0, _image->size().width, _image->size().height));
}

bool UIImageView::drawsWithTint() const {
    auto img = currentImage();
    return img && img->renderingMode() == UIImageRenderingModeAlwaysTemplate;
}

CGSize UIImageView::sizeThatFits(CGSize) const { return _image ? _image->size() : CGSizeZero; }
CGSize UIImageView::intrinsicContentSize() const { return _image ? _image->size() : CGSize{-1, -1}; }

void UIImageView::startAnimating() {
    if (_animating) return;
    _animating = true;
    _animationStart = CACurrentMediaTime();
    // With fewer than two frames the picture does not change, so no layer animation is added; the
    // flag and start time are still set.
    if (_animationImages.size() < 2) return;
    auto frames = CABasicAnimation::animationWithKeyPath(kFramesAnimationKey);
    frames->repeatCount = HUGE_VALF;
    layer()->addAnimation(frames, kFramesAnimationKey);
}

void UIImageView::stopAnimating() {
    if (!_animating) return;
    _animating = false;
    layer()->removeAnimationForKey(kFramesAnimationKey);
}

std::shared_ptr<UIImage> UIImageView::displayedImage() const {
    if (!_animating || _animationImages.empty()) return currentImage();
    auto count = static_cast<double>(_animationImages.size());
    double each = (_animationDuration > 0 ? _animationDuration : count / 30) / count;
    double elapsed = std::max(0.0, CACurrentMediaTime() - _animationStart);
    // Each frame lasts duration / count (1/30 s by default). For 4 frames over 2 s, 1.2 s gives
    // floor(2.4) = 2 and 2.0 s wraps to 0. The 1e-4 stops a time a rounding error short of a
    // boundary from showing the frame before.
    auto index = static_cast<std::size_t>(std::fmod(std::floor(elapsed / each + 1e-4), count));
    return _animationImages[std::min(index, _animationImages.size() - 1)];
}

void UIImageView::drawRect(CGRect) {
    auto image = displayedImage();
    if (!image) return;
    std::optional<UIColor> tint;
    if (image->renderingMode() == UIImageRenderingModeAlwaysTemplate) tint = tintColor();
    detail::drawInCurrentContext(
        [&](cairo_t* cr) { detail::drawUIImageInBounds(cr, *image, bounds(), contentMode(), tint); });
}
