#pragma once
// The trailer button: while disabled it shows a turning spinner at its right
// edge, a transparent image in place of its own and a grey title.
#include <memory>

#include "HighlightableButton.h"
#include "UIKit/UIActivityIndicatorView.h"
#include "UIKit/UIImage.h"

class TrailerButton : public HighlightableButton {
public:
    // initWithFrame: the base set-up only.
    explicit TrailerButton(CGRect frame = CGRectZero) : HighlightableButton(frame) {}
    void initWithCoder() override;
    void setEnabled(bool enabled) override;

    std::optional<UIColor> color() const { return _color; }
    void setColor(std::optional<UIColor> c) { _color = c; }
    const std::shared_ptr<UIImage>& image() const { return _image; }
    void setImage(std::shared_ptr<UIImage> i) { _image = std::move(i); }
    const std::shared_ptr<UIImage>& dummyImage() const { return _dummyImage; }
    void setDummyImage(std::shared_ptr<UIImage> i) { _dummyImage = std::move(i); }
    const std::shared_ptr<UIActivityIndicatorView>& indicatorView() const { return _indicatorView; }
    void setIndicatorView(std::shared_ptr<UIActivityIndicatorView> v) { _indicatorView = std::move(v); }

    using UIButton::setImage;

private:
    std::optional<UIColor> _color;
    std::shared_ptr<UIImage> _image, _dummyImage;
    std::shared_ptr<UIActivityIndicatorView> _indicatorView;
};
