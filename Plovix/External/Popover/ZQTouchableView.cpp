/*
 * Decides which view receives a touch on the cover. hitTest asks the superview what lies beneath,
 * using the _testHits flag so that this view answers nothing during that nested query, and hands
 * the touch to a passthrough view found there. Any touch that stays on the cover reaches
 * touchesBegan, which tells the delegate.
 */
#include "External/Popover/ZQTouchableView.h"

#include <algorithm>

std::shared_ptr<UIView> ZQTouchableView::hitTest(CGPoint p, UIEvent* event) {
    // While the nested query runs, returning no view lets the superview look past the cover;
    // without the flag the nested query would find the cover again.
    if (_testHits) return nullptr;
    // With forwarding disabled the cover claims every point, so passthrough views never receive
    // touches.
    if (_touchForwardingDisabled) return sharedView();
    auto hit = UIView::hitTest(p, event);
    if (hit.get() == this) {
        if (auto super = superview()) {
            // Ask what lies underneath, with this view out of the way.
            _testHits = true;
            auto below = super->hitTest(convertPointToView(p, super.get()), event);
            _testHits = false;
            if (below && isPassthroughView(below.get())) return below;
        }
    }
    return hit;
}

// Walks from the hit view up through its superviews, so a subview of a passthrough view counts
// too; the match is by address.
bool ZQTouchableView::isPassthroughView(const UIView* view) const {
    for (; view; view = view->superviewPtr())
        if (std::any_of(_passthroughViews.begin(), _passthroughViews.end(),
                        [view](const std::shared_ptr<UIView>& v) { return v.get() == view; }))
            return true;
    return false;
}

void ZQTouchableView::touchesBegan(const UITouchSet&, UIEvent*) {
    if (auto d = delegate()) d->viewWasTouched(*this);
}
