#pragma once
// The transparent view that covers the screen behind a popover: a touch on it
// tells its delegate, unless it falls on one of the passthrough views (or a
// view inside one), which then receives it as if nothing covered it.
#include <memory>
#include <vector>

#include "UIKit/UIView.h"

class ZQTouchableView;

class ZQTouchableViewDelegate {
public:
    virtual ~ZQTouchableViewDelegate() = default;
    virtual void viewWasTouched(ZQTouchableView& view) = 0;
};

class ZQTouchableView : public UIView {
public:
    using UIView::UIView;

    bool touchForwardingDisabled() const { return _touchForwardingDisabled; }
    void setTouchForwardingDisabled(bool d) { _touchForwardingDisabled = d; }
    std::shared_ptr<ZQTouchableViewDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<ZQTouchableViewDelegate> d) { _delegate = std::move(d); }
    const std::vector<std::shared_ptr<UIView>>& passthroughViews() const { return _passthroughViews; }
    void setPassthroughViews(std::vector<std::shared_ptr<UIView>> views) { _passthroughViews = std::move(views); }

    std::shared_ptr<UIView> hitTest(CGPoint p, UIEvent* event) override;
    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;

private:
    bool isPassthroughView(const UIView* view) const;

    bool _touchForwardingDisabled = false;
    std::weak_ptr<ZQTouchableViewDelegate> _delegate;
    std::vector<std::shared_ptr<UIView>> _passthroughViews;
    bool _testHits = false;
};
