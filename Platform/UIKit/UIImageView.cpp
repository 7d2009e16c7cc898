#include "UIImageView.h"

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
