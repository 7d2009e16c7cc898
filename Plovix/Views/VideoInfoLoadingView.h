#pragma once
// The panel with a yellow spinner that the video-unit panel shows while it
// fetches a video's language versions; showing it starts the spinner, hiding
// it stops the spinner once the hide has run its course.
#include <memory>

#include "UIKit/UIActivityIndicatorView.h"
#include "UIKit/UIView.h"

class VideoInfoLoadingView : public UIView {
public:
    using UIView::UIView;

    // The view from its nib ("VideoInfoLoadingView").
    static std::shared_ptr<VideoInfoLoadingView> viewFromNib();
    static void registerNib();

    void setHidden(bool hidden) override;
    void layoutSubviews() override;

    std::shared_ptr<UIActivityIndicatorView> indicator() const { return _indicator.lock(); }
    bool setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) override;

private:
    std::weak_ptr<UIActivityIndicatorView> _indicator;
};
