#pragma once
// An image view: its image (and highlighted image), shown by content mode and
// tinted when the image is a template. While animating with animation images
// it shows them in turn over the animation duration (a 30th of a second each
// by default), on the clock. It does not take touches by default.
#include <memory>
#include <vector>

#include "UIImage.h"
#include "UIView.h"

class UIImageView : public UIView {
public:
    explicit UIImageView(CGRect frame = CGRectZero);
    // Sized to the image.
    explicit UIImageView(std::shared_ptr<UIImage> image);

    const std::shared_ptr<UIImage>& image() const { return _image; }
    virtual void setImage(std::shared_ptr<UIImage> image) { _image = std::move(image); }
    const std::shared_ptr<UIImage>& highlightedImage() const { return _highlightedImage; }
    void setHighlightedImage(std::shared_ptr<UIImage> image) { _highlightedImage = std::move(image); }
    bool isHighlighted() const { return _highlighted; }
    void setHighlighted(bool h) { _highlighted = h; }
    // The image shown now.
    std::shared_ptr<UIImage> currentImage() const {
        return _highlighted && _highlightedImage ? _highlightedImage : _image;
    }
    // Whether the shown image takes the tint colour.
    bool drawsWithTint() const;

    const std::vector<std::shared_ptr<UIImage>>& animationImages() const { return _animationImages; }
    void setAnimationImages(std::vector<std::shared_ptr<UIImage>> images) { _animationImages = std::move(images); }
    double animationDuration() const { return _animationDuration; }
    void setAnimationDuration(double d) { _animationDuration = d; }
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return _animating; }
    // The image drawn now: an animation frame while animating, else the current image.
    std::shared_ptr<UIImage> displayedImage() const;

    CGSize sizeThatFits(CGSize size) const override;
    CGSize intrinsicContentSize() const override;
    void drawRect(CGRect rect) override;

private:
    double _animationStart = 0;
    std::shared_ptr<UIImage> _image, _highlightedImage;
    std::vector<std::shared_ptr<UIImage>> _animationImages;
    double _animationDuration = 0;
    bool _highlighted = false, _animating = false;
};
