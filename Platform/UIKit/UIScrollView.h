/*
 * The delegate interface gives every callback an empty default body, so a delegate overrides only
 * what it needs. The view holds that delegate weakly. Scrolling moves the bounds' origin, which is
 * why setBounds is overridden.
 */
#pragma once
// A scroll view: content size, offset (its bounds' origin), insets, paging
// and bounce settings, a delegate told of scrolling and dragging, indicator
// flashing, and a pan recogniser that scrolls it. dragBy scrolls as a
// person's drag would, with the delegate calls in their order.
#include <memory>

#include "UIView.h"

class UIScrollView;
class UIPanGestureRecognizer;

// Every method has an empty default body, so a delegate overrides only the events it cares about.
class UIScrollViewDelegate {
public:
    virtual ~UIScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(UIScrollView&) {}
    virtual void scrollViewWillBeginDragging(UIScrollView&) {}
    virtual void scrollViewDidEndDraggingWillDecelerate(UIScrollView&, bool /*decelerate*/) {}
    virtual void scrollViewWillBeginDecelerating(UIScrollView&) {}
    virtual void scrollViewDidEndDecelerating(UIScrollView&) {}
    virtual void scrollViewDidEndScrollingAnimation(UIScrollView&) {}
    virtual void scrollViewDidScrollToTop(UIScrollView&) {}
    // The default returns null.
    virtual std::shared_ptr<UIView> viewForZoomingInScrollView(UIScrollView&) { return nullptr; }
};

// Both enums have explicit int values, so stored or compared numbers keep their meaning.
enum UIScrollViewIndicatorStyle : int {
    UIScrollViewIndicatorStyleDefault = 0,
    UIScrollViewIndicatorStyleBlack = 1,
    UIScrollViewIndicatorStyleWhite = 2
};
enum UIScrollViewKeyboardDismissMode : int {
    UIScrollViewKeyboardDismissModeNone = 0,
    UIScrollViewKeyboardDismissModeOnDrag = 1,
    UIScrollViewKeyboardDismissModeInteractive = 2
};

class UIScrollView : public UIView {
public:
    // In seconds. UITableView::performBatchUpdates waits this long before calling its completion.
    static constexpr double kScrollAnimationDuration = 0.3;

    explicit UIScrollView(CGRect frame = CGRectZero);
    UIScrollView(CGRect frame, std::shared_ptr<CALayer> layer);

    CGSize contentSize() const { return _contentSize; }
    // Content that shrank below the offset (a reload) pulls the offset back
    // to the last one it allows, unless a drag holds the content.
    virtual void setContentSize(CGSize s);
    // The offset is not stored separately: it is the bounds' origin, so setting either one changes
    // the other.
    CGPoint contentOffset() const { return bounds().origin; }
    // Forwards with animated set to false.
    void setContentOffset(CGPoint p) { setContentOffset(p, false); }
    void setContentOffset(CGPoint p, bool animated);
    UIEdgeInsets contentInset() const { return _contentInset; }
    void setContentInset(UIEdgeInsets i) { _contentInset = i; }
    UIEdgeInsets scrollIndicatorInsets() const { return _indicatorInsets; }
    void setScrollIndicatorInsets(UIEdgeInsets i) { _indicatorInsets = i; }
    bool showsHorizontalScrollIndicator() const { return _showsH; }
    void setShowsHorizontalScrollIndicator(bool s) { _showsH = s; }
    bool showsVerticalScrollIndicator() const { return _showsV; }
    void setShowsVerticalScrollIndicator(bool s) { _showsV = s; }
    UIScrollViewIndicatorStyle indicatorStyle() const { return _indicatorStyle; }
    void setIndicatorStyle(UIScrollViewIndicatorStyle s) { _indicatorStyle = s; }
    bool bounces() const { return _bounces; }
    void setBounces(bool b) { _bounces = b; }
    bool alwaysBounceVertical() const { return _bounceV; }
    void setAlwaysBounceVertical(bool b) { _bounceV = b; }
    bool alwaysBounceHorizontal() const { return _bounceH; }
    void setAlwaysBounceHorizontal(bool b) { _bounceH = b; }
    bool isPagingEnabled() const { return _paging; }
    void setPagingEnabled(bool p) { _paging = p; }
    bool isScrollEnabled() const { return _scrollEnabled; }
    void setScrollEnabled(bool e);
    bool scrollsToTop() const { return _scrollsToTop; }
    void setScrollsToTop(bool s) { _scrollsToTop = s; }
    bool delaysContentTouches() const { return _delaysContentTouches; }
    void setDelaysContentTouches(bool d) { _delaysContentTouches = d; }
    UIScrollViewKeyboardDismissMode keyboardDismissMode() const { return _dismissMode; }
    void setKeyboardDismissMode(UIScrollViewKeyboardDismissMode m) { _dismissMode = m; }
    CGFloat zoomScale() const { return _zoomScale; }
    void setZoomScale(CGFloat z) { _zoomScale = z; }
    // Public fields, both 1 by default; setZoomScale does not check the scale against them.
    CGFloat minimumZoomScale = 1, maximumZoomScale = 1;

    // Returns null once the delegate object has been destroyed, because only a weak reference is
    // kept.
    std::shared_ptr<UIScrollViewDelegate> scrollDelegate() const { return _scrollDelegate.lock(); }
    // The view never owns its delegate; the caller must keep it alive for callbacks to arrive.
    void setDelegate(std::weak_ptr<UIScrollViewDelegate> d) { _scrollDelegate = std::move(d); }

    bool isDragging() const { return _dragging; }
    // Reports the same flag as isDragging.
    bool isTracking() const { return _dragging; }
    bool isDecelerating() const { return false; }
    // Only counts the calls; flashCount exposes the running total.
    void flashScrollIndicators() { ++_flashCount; }
    int flashCount() const { return _flashCount; }
    void scrollRectToVisible(CGRect rect, bool animated);
    // The offsets the content may take (insets included).
    CGPoint minimumContentOffset() const;
    CGPoint maximumContentOffset() const;
    // The recogniser is created privately (setupPan) and only exposed read-only here.
    const std::shared_ptr<UIPanGestureRecognizer>& panGestureRecognizer() const { return _pan; }

    // A person's drag moving the content by delta (positive y scrolls down).
    void dragBy(CGPoint delta);

    // Overridden because moving the bounds' origin is how the content scrolls.
    void setBounds(CGRect bounds) override;
    void willMoveToSuperview(UIView* newSuperview) override;

private:
    void setupPan();
    // Limits a point to the offset range that minimumContentOffset and maximumContentOffset
    // describe.
    CGPoint clamp(CGPoint p) const;

    CGSize _contentSize;
    UIEdgeInsets _contentInset, _indicatorInsets;
    // Bouncing is on by default, but bouncing when content fits the view is off on both axes.
    bool _showsH = true, _showsV = true, _bounces = true, _bounceV = false, _bounceH = false;
    bool _paging = false, _scrollEnabled = true, _scrollsToTop = true, _delaysContentTouches = true;
    UIScrollViewIndicatorStyle _indicatorStyle = UIScrollViewIndicatorStyleDefault;
    UIScrollViewKeyboardDismissMode _dismissMode = UIScrollViewKeyboardDismissModeNone;
    CGFloat _zoomScale = 1;
    std::weak_ptr<UIScrollViewDelegate> _scrollDelegate;
    // The one flag behind both isDragging and isTracking.
    bool _dragging = false;
    int _flashCount = 0;
    // The offset when the current drag began.
    CGPoint _dragStartOffset;
    std::shared_ptr<UIPanGestureRecognizer> _pan;
};
