#include "Views/BlurView.h"

// The backing layer is made as the platform makes it, in style 0, and then
// moves to the asked style.
VRXBlurView::VRXBlurView(CGRect frame, long blurStyle) : UIView(frame, std::make_shared<VRXBlurLayer>()) {
    if (blurStyle != 0) blurLayer()->setBlurStyle(blurStyle);
}

std::shared_ptr<VRXBlurLayer> VRXBlurView::blurLayer() const { return std::static_pointer_cast<VRXBlurLayer>(layer()); }
