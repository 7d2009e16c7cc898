#pragma once
// The grey strip with a centred white number laid over a video's poster.
#include <memory>

#include "UIKit/UILabel.h"
#include "UIKit/UIView.h"

class VideoUnitTitleView : public UIView {
public:
    // The nib's initialiser: builds the look for the decoded frame.
    explicit VideoUnitTitleView(CGRect frame);

    const std::shared_ptr<UILabel>& titleLabel() const { return _titleLabel; }

private:
    std::shared_ptr<UILabel> _titleLabel;
};
