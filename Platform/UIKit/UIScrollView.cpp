/*
 * Scrolls by moving its bounds origin, which is the content offset, and clips to its bounds. A pan
 * recognizer, made when the view is about to move to a superview, records the offset at the start
 * of a drag. It then sets the offset to that start minus the pan translation, clamped between the
 * inset-adjusted minimum and maximum. setBounds tells the delegate of every origin change. dragBy
 * performs a whole drag in one call with the same delegate callbacks, and every drag ends with
 * willDecelerate false.
 */
#include "UIScrollView.h"

#include <algorithm>

#include "Foundation/NSRunLoop.h"
#include "UIPanGestureRecognizer.h"

UIScrollView::UIScrollView(CGRect frame) : UIView(frame) { setClipsToBounds(true); }
UIScrollView::UIScrollView(CGRect frame, std::shared_ptr<CALayer> layer) : UIView(frame, std::move(layer)) {
    setClipsToBounds(true);
}

void UIScrollView::willMoveToSuperview(UIView*) { setupPan(); }

void UIScrollView::setupPan() {
    if (_pan) return;
    auto self = weak_from_this();
    // A view not yet owned by a shared_ptr cannot be captured weakly, so no recognizer is made;
    // the next move to a superview tries again.
    if (self.expired()) return;
    _pan = std::make_shared<UIPanGestureRecognizer>();
    std::weak_ptr<UIResponder> weak = self;
    // The target captures only a weak pointer, so the recognizer, which the view owns, does not
    // keep the view alive.
    _pan->addTarget(this, [weak](UIGestureRecognizer& g) {
        auto sv = std::static_pointer_cast<UIScrollView>(weak.lock());
        if (!sv || !sv->_scrollEnabled) return;
        auto& pan = static_cast<UIPanGestureRecognizer&>(g);
        switch (g.state()) {
            case UIGestureRecognizerStateBegan:
                sv->_dragging = true;
                sv->_dragStartOffset = sv->contentOffset();
                if (sv->_dismissMode == UIScrollViewKeyboardDismissModeOnDrag) sv->endEditing(true);
                if (auto d = sv->scrollDelegate()) d->scrollViewWillBeginDragging(*sv);
                // The first report also applies its translation by falling through to Changed.
                [[fallthrough]];
            case UIGestureRecognizerStateChanged: {
                CGPoint t = pan.translationInView(nullptr);
                // Moving the finger down 50 points from a start offset y of 100 gives 100 - 50 =
                // 50, then clamped into range.
                sv->setContentOffset(sv->clamp({sv->_dragStartOffset.x - t.x, sv->_dragStartOffset.y - t.y}));
                break;
            }
            case UIGestureRecognizerStateEnded:
            case UIGestureRecognizerStateCancelled:
                sv->_dragging = false;
                // Content that changed under the finger: back within it, as a bounce would.
                if (CGPoint o = sv->contentOffset(), c = sv->clamp(o); c != o) sv->setContentOffset(c);
                if (auto d = sv->scrollDelegate()) d->scrollViewDidEndDraggingWillDecelerate(*sv, false);
                break;
            default:
                break;
        }
    });
    addGestureRecognizer(_pan);
}

void UIScrollView::setScrollEnabled(bool e) {
    _scrollEnabled = e;
    if (_pan) _pan->setEnabled(e);
}

void UIScrollView::setBounds(CGRect b) {
    CGPoint old = bounds().origin;
    UIView::setBounds(b);
    // Only an origin change counts as a scroll; a resize alone neither lays out nor calls
    // scrollViewDidScroll.
    if (old != b.origin) {
        setNeedsLayout();
        if (auto d = scrollDelegate()) d->scrollViewDidScroll(*this);
    }
}

void UIScrollView::setContentOffset(CGPoint p, bool animated) {
    CGRect b = bounds();
    b.origin = p;
    setBounds(b);
    // The offset changes at once; only the end callback waits kScrollAnimationDuration, and a view
    // freed in the meantime gets no callback.
    if (animated) {
        std::weak_ptr<UIResponder> weak = weak_from_this();
        NSRunLoop::mainRunLoop().scheduleAfter(kScrollAnimationDuration, [weak] {
            auto sv = std::static_pointer_cast<UIScrollView>(weak.lock());
            if (!sv) return;
            if (auto d = sv->scrollDelegate()) d->scrollViewDidEndScrollingAnimation(*sv);
        });
    }
}

void UIScrollView::setContentSize(CGSize s) {
    const bool changed = s != _contentSize;
    _contentSize = s;
    // During a drag the offset is left alone for the pan's end to clamp.
    if (!changed || _dragging) return;
    // Only the far side: an offset pulled before the start stays as it was.
    const CGPoint o = contentOffset(), hi = maximumContentOffset();
    const CGPoint clamped{std::min(o.x, hi.x), std::min(o.y, hi.y)};
    if (clamped != o) setContentOffset(clamped);
}

CGPoint UIScrollView::minimumContentOffset() const { return {-_contentInset.left, -_contentInset.top}; }

CGPoint UIScrollView::maximumContentOffset() const {
    CGSize s = bounds().size;
    // The maximum never falls below the minimum: content 200 wide in a 320-wide view with no
    // insets gives max(0, -120) = 0.
    return {std::max(-_contentInset.left, _contentSize.width + _contentInset.right - s.width),
            std::max(-_contentInset.top, _contentSize.height + _contentInset.bottom - s.height)};
}

CGPoint UIScrollView::clamp(CGPoint p) const {
    CGPoint lo = minimumContentOffset(), hi = maximumContentOffset();
    return {std::clamp(p.x, lo.x, hi.x), std::clamp(p.y, lo.y, hi.y)};
}

void UIScrollView::scrollRectToVisible(CGRect r, bool animated) {
    CGRect b = bounds();
    CGPoint o = b.origin;
    // Each axis moves as little as possible to show r: a rect already visible leaves the offset
    // alone, one above brings its top to the top edge, and one below brings its bottom to the
    // bottom edge.
    if (r.origin.y < o.y)
        o.y = r.origin.y;
    else if (CGRectGetMaxY(r) > o.y + b.size.height)
        o.y = CGRectGetMaxY(r) - b.size.height;
    if (r.origin.x < o.x)
        o.x = r.origin.x;
    else if (CGRectGetMaxX(r) > o.x + b.size.width)
        o.x = CGRectGetMaxX(r) - b.size.width;
    setContentOffset(clamp(o), animated);
}

void UIScrollView::dragBy(CGPoint delta) {
    if (!_scrollEnabled) return;
    auto keep = weak_from_this().lock();
    _dragging = true;
    if (_dismissMode == UIScrollViewKeyboardDismissModeOnDrag) endEditing(true);
    if (auto d = scrollDelegate()) d->scrollViewWillBeginDragging(*this);
    CGPoint o = contentOffset();
    setContentOffset(clamp({o.x + delta.x, o.y + delta.y}));
    // _dragging is true only during the callbacks and the offset change inside this call, so
    // setContentSize called from them skips its clamp.
    _dragging = false;
    if (auto d = scrollDelegate()) d->scrollViewDidEndDraggingWillDecelerate(*this, false);
}
