#pragma once
// A thin playback bar: a white-bordered track with a white fill on a dark
// ground. It hides itself at progress 0.
#include <memory>

#include "UIKit/UIView.h"

class VideoProgressView : public UIView {
public:
    explicit VideoProgressView(CGRect frame = CGRectZero);

    CGFloat progress() const { return _progress; }
    void setProgress(CGFloat progress);

    const std::shared_ptr<UIView>& trackView() const { return _trackView; }
    const std::shared_ptr<UIView>& fillView() const { return _fillView; }

private:
    std::shared_ptr<UIView> _trackView;
    std::shared_ptr<UIView> _fillView;
    CGFloat _progress = 0;
};
