/*
 * Gives the slider its yellow track and thumb images a single time, whether it is made from a
 * frame or decoded from a nib through awakeFromNib.
 */
#include "UIYelloweSlider.h"

UIYelloweSlider::UIYelloweSlider(CGRect frame) : UISlider(frame) { sharedInit(); }

void UIYelloweSlider::sharedInit() {
    // The flag stops a second call, such as awakeFromNib after construction, from applying the
    // images again.
    if (_didInit) return;
    _didInit = true;
    UIEdgeInsets zero = UIEdgeInsetsMake(0, 0, 0, 0);
    auto trackMax = UIImage::imageNamed("YellowSliderTrackMax");
    auto trackMin = UIImage::imageNamed("YellowSliderTrackMin");
    // An image that fails to load is skipped, leaving that side's default look.
    if (trackMax) trackMax = trackMax->resizableImageWithCapInsets(zero);
    if (trackMin) trackMin = trackMin->resizableImageWithCapInsets(zero);
    // The names cross the sides: "...Max" fills left of the thumb.
    if (trackMax) setMinimumTrackImage(trackMax, UIControlStateNormal);
    if (trackMin) setMaximumTrackImage(trackMin, UIControlStateNormal);
    if (auto thumb = UIImage::imageNamed("YellowSliderThumb")) {
        setThumbImage(thumb, UIControlStateNormal);
        setThumbImage(thumb, UIControlStateHighlighted);
    }
}
