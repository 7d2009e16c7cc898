#pragma once
// VRXBlurView: a view backed by a VRXBlurLayer in the style chosen at creation.
#include <memory>

#include "UIKit/UIView.h"
#include "Views/BlurLayer.h"

class VRXBlurView : public UIView {
public:
    explicit VRXBlurView(CGRect frame = CGRectZero, long blurStyle = 0);
    std::shared_ptr<VRXBlurLayer> blurLayer() const;
};
