#pragma once
// A thin playback bar: a white-bordered track (tag 1) with a white fill
// (tag 2) on a dark ground. It hides itself at progress 0, as it starts.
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
