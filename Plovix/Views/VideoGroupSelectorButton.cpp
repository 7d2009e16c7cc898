/*
 * Sizes the selector button to fit its title text, its image and a gap that depends on the device.
 */
#include "VideoGroupSelectorButton.h"

#include "Categories/UIDevice+Additions.h"
#include "Categories/UILabel+Sizes.h"

void VideoGroupSelectorButton::setTitle(const std::string& title) {
    UIButton::setTitle(title, UIControlStateNormal);
    CGFloat gap = isIPad() ? 15 : 6;
    CGFloat T = textSize(*titleLabel()).width;
    auto image = imageForState(UIControlStateNormal);
    CGFloat I = image ? image->size().width : 0;
    // With a title 80 wide and an image 10 wide on iPhone, the width is 106 and the image's left
    // inset is 96.
    setWidth(T + 2 * I + gap);
    setImageEdgeInsets(UIEdgeInsetsMake(0, T + I + gap, 0, 0));
}
