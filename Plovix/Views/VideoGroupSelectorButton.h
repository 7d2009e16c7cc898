#pragma once
// The season or group selector: a title followed by its image, sized to fit both.
#include <string>

#include "HighlightableButton.h"

class VideoGroupSelectorButton : public HighlightableButton {
public:
    explicit VideoGroupSelectorButton(CGRect frame = CGRectZero) : HighlightableButton(frame) {}

    using UIButton::setTitle;
    // The normal-state title, then the width and the image inset.
    void setTitle(const std::string& title);
};
