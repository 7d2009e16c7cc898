/*
 * A container controller that holds a centre controller inside _centerContainer, with optional
 * left and right drawer controllers behind it. The container's x origin (centerOffset) decides
 * what shows: positive uncovers the left drawer and negative the right, while the drawers stay
 * pinned to the root's edges and are hidden unless their side is presenting. Open, close and
 * toggle go through animateCenterTo, which sets _animating and updates _openSide only when the
 * move finishes. The pan and tap recognizers set up in viewDidLoad move the offset directly and
 * settle it on release by opening or closing. The visual-state callback receives the fraction of a
 * drawer that is visible.
 */
#include "Services/Drawer/MMDrawerController.h"

#include <algorithm>
#include <cmath>

#include "UIKit/CALayer.h"
#include "UIKit/CATransform3D.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIPanGestureRecognizer.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITapGestureRecognizer.h"
#include "UIKit/UITouch.h"

namespace {
// How much of a pan beyond the drawer's width still moves the centre.
constexpr CGFloat kOvershootFactor = 0.25;
}  // namespace

MMDrawerController::MMDrawerController(std::shared_ptr<UIViewController> center, std::shared_ptr<UIViewController> left,
                                       std::shared_ptr<UIViewController> right) {
    // The container exists before the root view, so centerOffset and setCenterOffset work before
    // the view loads.
    _centerContainer = std::make_shared<UIView>(UIScreen::mainScreen()->bounds());
    _centerContainer->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    _centerContainer->setBackgroundColor(UIColor::blackColor());
    // The view is not loaded yet, so these setters only adopt the children; viewDidLoad inserts
    // their views.
    setCenterViewController(std::move(center));
    setLeftDrawerViewController(std::move(left));
    setRightDrawerViewController(std::move(right));
}

MMDrawerController::~MMDrawerController() = default;

const std::shared_ptr<UIView>& MMDrawerController::centerContainerView() {
    // Loads the root view so the container is in the hierarchy before the caller uses it.
    loadViewIfNeeded();
    return _centerContainer;
}

void MMDrawerController::installDrawer(std::shared_ptr<UIViewController>& slot, std::shared_ptr<UIViewController> vc,
                                       MMDrawerSide side) {
    // Setting the same controller again does nothing, so it is not removed and re-added.
    if (slot == vc) return;
    if (slot) {
        if (slot->isViewLoaded()) slot->viewIfLoaded()->removeFromSuperview();
        slot->removeFromParentViewController();
    }
    slot = std::move(vc);
    if (!slot) return;
    addChildViewController(slot);
    // The drawer's screen is ready (and can be reached) from the moment it is set.
    slot->loadViewIfNeeded();
    slot->didMoveToParentViewController(this);
    // Without a loaded root view, viewDidLoad adds the drawer later. Otherwise it goes below the
    // container so the centre covers it, visible only if its side is open.
    if (isViewLoaded()) {
        auto v = slot->view();
        v->setHidden(_openSide != side);
        viewIfLoaded()->insertSubviewBelowSubview(v, _centerContainer);
        placeDrawerViews();
    }
}

void MMDrawerController::setLeftDrawerViewController(std::shared_ptr<UIViewController> vc) {
    installDrawer(_left, std::move(vc), MMDrawerSideLeft);
}

void MMDrawerController::setRightDrawerViewController(std::shared_ptr<UIViewController> vc) {
    installDrawer(_right, std::move(vc), MMDrawerSideRight);
}

void MMDrawerController::setCenterViewController(std::shared_ptr<UIViewController> vc) {
    if (vc == _center) return;
    // Worked out before the swap: appearance transitions are forwarded only while this controller
    // is loaded and appearing.
    bool onScreen = isViewLoaded() && isAppearing();
    auto old = _center;
    if (old) {
        // The old centre's disappearance begins before its view is removed and ends after, then it
        // leaves the parent.
        if (onScreen) old->beginAppearanceTransition(false, false);
        if (old->isViewLoaded()) old->viewIfLoaded()->removeFromSuperview();
        if (onScreen) old->endAppearanceTransition();
        old->removeFromParentViewController();
    }
    _center = std::move(vc);
    // A null centre leaves the container empty.
    if (!_center) return;
    addChildViewController(_center);
    if (isViewLoaded()) {
        if (onScreen) _center->beginAppearanceTransition(true, false);
        placeCenterView();
        if (onScreen) _center->endAppearanceTransition();
    }
    // didMoveToParentViewController comes after the view is placed, so the child is fully
    // installed when it is told.
    _center->didMoveToParentViewController(this);
    // The status bar style follows the new centre (see preferredStatusBarStyle).
    if (isViewLoaded()) setNeedsStatusBarAppearanceUpdate();
}

void MMDrawerController::setCenterViewController(std::shared_ptr<UIViewController> vc, bool withCloseAnimation,
                                                 std::function<void(bool)> completion) {
    // With no drawer open the swap is immediate and the completion gets true.
    if (_openSide == MMDrawerSideNone) {
        setCenterViewController(std::move(vc));
        if (completion) completion(true);
        return;
    }
    // The new centre takes the old one's place aside, then the drawer closes over it.
    setCenterViewController(std::move(vc));
    // The completion gets closeDrawerAnimated's answer: false if a move is already running, in
    // which case the centre is swapped but the drawer stays open.
    closeDrawerAnimated(withCloseAnimation, std::move(completion));
}

void MMDrawerController::placeCenterView() {
    if (!_center) return;
    auto v = _center->view();
    // The centre fills the container and resizes with it.
    v->setFrame(_centerContainer->bounds());
    v->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    _centerContainer->addSubview(v);
}

void MMDrawerController::placeDrawerViews() {
    if (!isViewLoaded()) return;
    CGRect b = viewIfLoaded()->bounds();
    // A frame means nothing under the door's turn: the drawer lies flat while it is placed.
    if (_left) {
        resetDrawerVisualState(MMDrawerSideLeft);
        auto v = _left->view();
        // The left drawer sits at x 0 with the left width; its flexible right margin keeps it on
        // the left edge.
        v->setFrame(CGRectMake(0, 0, _maximumLeftDrawerWidth, b.size.height));
        v->setAutoresizingMask(UIViewAutoresizingFlexibleHeight | UIViewAutoresizingFlexibleRightMargin);
    }
    if (_right) {
        resetDrawerVisualState(MMDrawerSideRight);
        auto v = _right->view();
        // The right drawer is pinned to the right edge: with bounds 320 wide and a right width of
        // 260 it sits at x 60.
        v->setFrame(CGRectMake(b.size.width - _maximumRightDrawerWidth, 0, _maximumRightDrawerWidth, b.size.height));
        v->setAutoresizingMask(UIViewAutoresizingFlexibleHeight | UIViewAutoresizingFlexibleLeftMargin);
    }
    // Reapplies the visual state after the reset, so a partly open drawer keeps its look: offset
    // 130 with a left width of 260 gives 0.5. A zero width is skipped to avoid dividing by zero.
    const CGFloat offset = centerOffset();
    if (offset > 0 && _maximumLeftDrawerWidth > 0)
        updateVisualState(MMDrawerSideLeft, offset / _maximumLeftDrawerWidth);
    if (offset < 0 && _maximumRightDrawerWidth > 0)
        updateVisualState(MMDrawerSideRight, -offset / _maximumRightDrawerWidth);
}

void MMDrawerController::resetDrawerVisualState(MMDrawerSide side) {
    auto& drawer = side == MMDrawerSideLeft ? _left : _right;
    if (!drawer || !drawer->isViewLoaded()) return;
    auto& layer = drawer->viewIfLoaded()->layer();
    // Puts the anchor point and transform back to identity, undoing whatever the visual-state
    // callback applied.
    layer->setAnchorPoint(CGPointMake(0.5, 0.5));
    layer->setTransform(CATransform3DIdentity);
}

CGFloat MMDrawerController::openOffset() const {
    const CGFloat offset = centerOffset();
    // Picks the fully open offset from the sign of the current offset, not from _openSide: offset
    // 40 mid-pan gives the full left width.
    return offset > 0 ? _maximumLeftDrawerWidth : offset < 0 ? -_maximumRightDrawerWidth : 0;
}

void MMDrawerController::willRotateToInterfaceOrientation(UIInterfaceOrientation o, double duration) {
    UIViewController::willRotateToInterfaceOrientation(o, duration);
    // A pan under way ends where the drawer stands; its release settles it.
    if (_pan && (_pan->state() == UIGestureRecognizerStateBegan || _pan->state() == UIGestureRecognizerStateChanged)) {
        // Disabling and re-enabling forces the recognizer to cancel, so handlePan receives the
        // Cancelled state.
        _pan->setEnabled(false);
        _pan->setEnabled(true);
    }
    // Drawers lie flat so the rotation can resize them by frame.
    resetDrawerVisualState(MMDrawerSideLeft);
    resetDrawerVisualState(MMDrawerSideRight);
}

void MMDrawerController::willAnimateRotationToInterfaceOrientation(UIInterfaceOrientation o, double duration) {
    UIViewController::willAnimateRotationToInterfaceOrientation(o, duration);
    if (!isViewLoaded()) return;
    CGRect b = viewIfLoaded()->bounds();
    // The container takes the new bounds at the fully open offset of the side showing, so a
    // partial pan snaps open: offset 40 with a left width of 280 becomes 280.
    _centerContainer->setFrame(CGRectMake(openOffset(), 0, b.size.width, b.size.height));
    placeDrawerViews();
}

void MMDrawerController::loadView() {
    auto root = std::make_shared<UIView>(UIScreen::mainScreen()->bounds());
    root->setBackgroundColor(UIColor::blackColor());
    setView(root);
}

void MMDrawerController::viewDidLoad() {
    auto root = viewIfLoaded();
    // The drawers are added hidden first and the container last, so the centre stays on top.
    _centerContainer->setFrame(root->bounds());
    for (auto* drawer : {&_left, &_right})
        if (*drawer) {
            auto v = (*drawer)->view();
            v->setHidden(true);
            root->addSubview(v);
        }
    root->addSubview(_centerContainer);
    placeDrawerViews();
    placeCenterView();
    updateShadow();

    // The recognizer closures hold the controller only weakly, so the root view's recognizers do
    // not keep it alive.
    auto weak = std::weak_ptr<MMDrawerController>(std::static_pointer_cast<MMDrawerController>(sharedController()));
    auto delegate =
        std::weak_ptr<UIGestureRecognizerDelegate>(std::static_pointer_cast<MMDrawerController>(sharedController()));
    _pan = std::make_shared<UIPanGestureRecognizer>(this, [weak](UIGestureRecognizer& g) {
        if (auto self = weak.lock()) self->handlePan(static_cast<UIPanGestureRecognizer&>(g));
    });
    // The controller acts as the recognizer delegate so gestureRecognizerShouldReceiveTouch
    // filters both gestures.
    _pan->setDelegate(delegate);
    _tap = std::make_shared<UITapGestureRecognizer>(this, [weak](UIGestureRecognizer& g) {
        if (auto self = weak.lock()) self->handleTap(static_cast<UITapGestureRecognizer&>(g));
    });
    _tap->setDelegate(delegate);
    // Both recognizers sit on the root, so touches on the drawers and on the centre reach them.
    root->addGestureRecognizer(_pan);
    root->addGestureRecognizer(_tap);
}

UIStatusBarStyle MMDrawerController::preferredStatusBarStyle() const {
    return _center ? _center->preferredStatusBarStyle() : UIViewController::preferredStatusBarStyle();
}

void MMDrawerController::setMaximumLeftDrawerWidth(CGFloat w) {
    // Negative widths clamp to 0 (-20 becomes 0). If that side is open, the centre moves to the
    // new width at once.
    _maximumLeftDrawerWidth = std::max<CGFloat>(0, w);
    placeDrawerViews();
    if (_openSide == MMDrawerSideLeft) setCenterOffset(_maximumLeftDrawerWidth);
}

void MMDrawerController::setMaximumRightDrawerWidth(CGFloat w) {
    _maximumRightDrawerWidth = std::max<CGFloat>(0, w);
    placeDrawerViews();
    if (_openSide == MMDrawerSideRight) setCenterOffset(-_maximumRightDrawerWidth);
}

// The container's x origin is the only record of how far a drawer is uncovered.
CGFloat MMDrawerController::centerOffset() const { return _centerContainer->frame().origin.x; }

void MMDrawerController::setCenterOffset(CGFloat x) {
    CGRect f = _centerContainer->frame();
    f.origin.x = x;
    _centerContainer->setFrame(f);
}

// Offset -100 gives 0 visible on the left and 100 on the right.
CGFloat MMDrawerController::visibleLeftDrawerWidth() const { return std::max<CGFloat>(0, centerOffset()); }
CGFloat MMDrawerController::visibleRightDrawerWidth() const { return std::max<CGFloat>(0, -centerOffset()); }

void MMDrawerController::setShowsShadow(bool s) {
    _showsShadow = s;
    updateShadow();
}

void MMDrawerController::updateShadow() {
    auto& layer = _centerContainer->layer();
    // Shadow on is opacity 0.8 with radius 10; off sets both to 0.
    layer->setShadowOpacity(_showsShadow ? 0.8f : 0.0f);
    layer->setShadowRadius(_showsShadow ? 10 : 0);
}

void MMDrawerController::updateVisualState(MMDrawerSide side, CGFloat percentVisible) {
    // Without a callback, or for side None, nothing is reported.
    if (_visualState && side != MMDrawerSideNone) _visualState(*this, side, percentVisible);
}

// Only the side about to show is unhidden, so two drawers are never visible at once; the callback
// then starts at 0.
void MMDrawerController::prepareToPresentDrawer(MMDrawerSide side) {
    loadViewIfNeeded();
    // The drawer opens at the size of the bounds it now has.
    placeDrawerViews();
    if (_left) _left->view()->setHidden(side != MMDrawerSideLeft);
    if (_right) _right->view()->setHidden(side != MMDrawerSideRight);
    updateVisualState(side, 0);
}

void MMDrawerController::animateCenterTo(CGFloat x, MMDrawerSide sideShown, bool animated,
                                         std::function<void()> finish) {
    loadViewIfNeeded();
    CGFloat target = sideShown == MMDrawerSideLeft    ? _maximumLeftDrawerWidth
                     : sideShown == MMDrawerSideRight ? _maximumRightDrawerWidth
                                                      : 0;
    // The visible fraction is |x| over the side's width: x -130 with a right width of 260 gives
    // 0.5. Closing uses a target of 0, which gives 0.
    CGFloat percent = target > 0 ? std::fabs(x) / target : 0;
    // When closing, the callback describes the side currently uncovered (by offset sign), falling
    // back to _openSide.
    auto side = sideShown != MMDrawerSideNone ? sideShown
                : centerOffset() > 0          ? MMDrawerSideLeft
                : centerOffset() < 0          ? MMDrawerSideRight
                                              : _openSide;
    auto apply = [this, x, side, percent] {
        setCenterOffset(x);
        updateVisualState(side, percent);
    };
    if (!animated) {
        apply();
        finish();
        return;
    }
    // Duration grows with distance, |x - offset| / kAnimationVelocity, and never drops below
    // kMinimumAnimationDuration.
    double duration = std::max<double>(std::fabs(x - centerOffset()) / kAnimationVelocity, kMinimumAnimationDuration);
    // While set, opens, closes and pans are refused until the completion clears it.
    _animating = true;
    auto weak = std::weak_ptr<UIViewController>(sharedController());
    // The finished flag is ignored. If the controller is gone by then, finish is not called.
    UIView::animateWithDuration(duration, 0, UIViewAnimationOptionCurveEaseInOut, apply, [weak, finish](bool) {
        auto self = weak.lock();
        if (!self) return;
        // Cleared before finish runs, so finish's own callbacks can start another move.
        static_cast<MMDrawerController&>(*self)._animating = false;
        finish();
    });
}

void MMDrawerController::openDrawerSide(MMDrawerSide side, bool animated, std::function<void(bool)> completion) {
    auto drawer = side == MMDrawerSideLeft ? _left : side == MMDrawerSideRight ? _right : nullptr;
    // A missing drawer or a move already running gives false and nothing moves.
    if (!drawer || _animating) {
        if (completion) completion(false);
        return;
    }
    // A drawer already partly uncovered (after a pan) skips preparation, so its visual state does
    // not jump back to 0.
    bool shown = (side == MMDrawerSideLeft && centerOffset() > 0) || (side == MMDrawerSideRight && centerOffset() < 0);
    if (!shown) prepareToPresentDrawer(side);
    CGFloat x = side == MMDrawerSideLeft ? _maximumLeftDrawerWidth : -_maximumRightDrawerWidth;
    auto weak = std::weak_ptr<UIViewController>(sharedController());
    animateCenterTo(x, side, animated, [weak, side, completion] {
        // _openSide changes only when the move ends.
        if (auto self = weak.lock()) static_cast<MMDrawerController&>(*self)._openSide = side;
        if (completion) completion(true);
    });
}

void MMDrawerController::closeDrawerAnimated(bool animated, std::function<void(bool)> completion) {
    if (_animating) {
        if (completion) completion(false);
        return;
    }
    auto weak = std::weak_ptr<UIViewController>(sharedController());
    animateCenterTo(0, MMDrawerSideNone, animated, [weak, completion] {
        if (auto self = weak.lock()) {
            auto& drawer = static_cast<MMDrawerController&>(*self);
            drawer._openSide = MMDrawerSideNone;
            // Both drawers are hidden once the centre is back at 0.
            if (drawer._left) drawer._left->view()->setHidden(true);
            if (drawer._right) drawer._right->view()->setHidden(true);
        }
        if (completion) completion(true);
    });
}

void MMDrawerController::toggleDrawerSide(MMDrawerSide side, bool animated, std::function<void(bool)> completion) {
    // None gives false; when closed, the side opens; the same open side closes; any other open
    // side gives false without switching.
    if (side == MMDrawerSideNone) {
        if (completion) completion(false);
    } else if (_openSide == MMDrawerSideNone) {
        openDrawerSide(side, animated, std::move(completion));
    } else if (_openSide == side) {
        closeDrawerAnimated(animated, std::move(completion));
    } else if (completion) {
        completion(false);
    }
}

// ---- gestures ----------------------------------------------------------------

bool MMDrawerController::pointIsOnNavigationBar(CGPoint point) const {
    // Only a UINavigationController centre with a loaded, visible bar counts.
    auto nav = std::dynamic_pointer_cast<UINavigationController>(_center);
    if (!nav || nav->isNavigationBarHidden() || !nav->isViewLoaded() || !isViewLoaded()) return false;
    auto& bar = nav->navigationBar();
    if (!bar || !bar->superviewPtr()) return false;
    // The bar's rect is converted to root coordinates, the space the touch point is given in.
    CGRect r = bar->convertRectToView(bar->bounds(), viewIfLoaded().get());
    return CGRectContainsPoint(r, point);
}

bool MMDrawerController::pointIsOnCenter(CGPoint point) const {
    // The container frame moves with the offset, so the centre's hit area follows it.
    return CGRectContainsPoint(_centerContainer->frame(), point);
}

bool MMDrawerController::pointIsInBezel(CGPoint point) const {
    CGRect c = _centerContainer->frame();
    // A bezel touch lies within the container's height and within kBezelRange of its left edge
    // (needs a left drawer) or its right edge (needs a right drawer).
    if (point.y < CGRectGetMinY(c) || point.y > CGRectGetMaxY(c)) return false;
    if (_left && std::fabs(point.x - CGRectGetMinX(c)) <= kBezelRange) return true;
    if (_right && std::fabs(point.x - CGRectGetMaxX(c)) <= kBezelRange) return true;
    return false;
}

bool MMDrawerController::touchLandsOnDrawerContent(const UIView& view) const {
    auto root = viewIfLoaded();
    // The root itself, the container and loaded drawer views count; any other view, such as one
    // laid over the controller, does not.
    if (&view == root.get() || view.isDescendantOfView(_centerContainer.get())) return true;
    for (const auto* side : {&_left, &_right})
        if (*side && (*side)->isViewLoaded() && view.isDescendantOfView((*side)->viewIfLoaded().get())) return true;
    return false;
}

bool MMDrawerController::openGestureAllowedAt(CGPoint point, UIGestureRecognizer* gesture, UITouch* touch) {
    // Collects every mode the point qualifies for as bits, then keeps the gesture only if one of
    // them is in _openMask.
    unsigned possible = 0;
    if (pointIsOnNavigationBar(point)) possible |= MMOpenDrawerGestureModePanningNavigationBar;
    if (pointIsOnCenter(point)) possible |= MMOpenDrawerGestureModePanningCenterView;
    if (pointIsInBezel(point)) possible |= MMOpenDrawerGestureModeBezelPanningCenterView;
    // The custom test runs only when both a gesture and a touch are given.
    if (_customGesture && gesture && touch && _customGesture(*this, *gesture, *touch))
        possible |= MMOpenDrawerGestureModeCustom;
    return (possible & _openMask) != 0;
}

bool MMDrawerController::closeGestureAllowedAt(CGPoint point, bool isTap, UIGestureRecognizer* gesture,
                                               UITouch* touch) {
    unsigned possible = 0;
    bool onBar = pointIsOnNavigationBar(point);
    bool onCenter = pointIsOnCenter(point);
    if (isTap) {
        if (onBar) possible |= MMCloseDrawerGestureModeTapNavigationBar;
        if (onCenter) possible |= MMCloseDrawerGestureModeTapCenterView;
    } else {
        if (onBar) possible |= MMCloseDrawerGestureModePanningNavigationBar;
        if (onCenter) possible |= MMCloseDrawerGestureModePanningCenterView;
        if (pointIsInBezel(point)) possible |= MMCloseDrawerGestureModeBezelPanningCenterView;
        // A pan outside the centre counts as a pan on the drawer.
        if (!onCenter) possible |= MMCloseDrawerGestureModePanningDrawerView;
    }
    if (_customGesture && gesture && touch && _customGesture(*this, *gesture, *touch))
        possible |= MMCloseDrawerGestureModeCustom;
    return (possible & _closeMask) != 0;
}

std::optional<bool> MMDrawerController::gestureRecognizerShouldReceiveTouch(UIGestureRecognizer& g, UITouch& touch) {
    // Nothing is accepted before the root view loads.
    if (!isViewLoaded()) return false;
    // A view laid over the whole drawer (a popup shown on it) keeps its touches.
    if (auto v = touch.view(); v && !touchLandsOnDrawerContent(*v)) return false;
    CGPoint p = touch.locationInView(viewIfLoaded().get());
    // Taps are only for closing: with no drawer open the tap is refused.
    if (&g == _tap.get()) return _openSide != MMDrawerSideNone && closeGestureAllowedAt(p, true, &g, &touch);
    if (_openSide == MMDrawerSideNone) return openGestureAllowedAt(p, &g, &touch);
    return closeGestureAllowedAt(p, false, &g, &touch);
}

void MMDrawerController::handleTap(UITapGestureRecognizer& tap) {
    // Only a finished tap closes, and only while a drawer is open.
    if (tap.state() == UIGestureRecognizerStateEnded && _openSide != MMDrawerSideNone) closeDrawerAnimated(true);
}

void MMDrawerController::handlePan(UIPanGestureRecognizer& pan) {
    // Pans are ignored while an open or close is animating.
    if (_animating) return;
    auto root = viewIfLoaded();
    switch (pan.state()) {
        case UIGestureRecognizerStateBegan:
            // The translation is measured from the pan's start, so each change sets x to this
            // start plus the whole translation.
            _panStartOffset = centerOffset();
            break;
        case UIGestureRecognizerStateChanged: {
            CGFloat x = _panStartOffset + pan.translationInView(root.get()).x;
            // A side with no drawer cannot be uncovered: x is clamped at 0 toward it.
            if (!_left) x = std::min<CGFloat>(x, 0);
            if (!_right) x = std::max<CGFloat>(x, 0);
            CGFloat maxLeft = _maximumLeftDrawerWidth, maxRight = _maximumRightDrawerWidth;
            // Past the full width, stretching adds a quarter of the excess: with a width of 280, x
            // 320 becomes 280 + 40 * 0.25 = 290; without stretching it clamps to 280.
            if (x > maxLeft) x = _shouldStretchDrawer ? maxLeft + (x - maxLeft) * kOvershootFactor : maxLeft;
            if (x < -maxRight) x = _shouldStretchDrawer ? -maxRight + (x + maxRight) * kOvershootFactor : -maxRight;
            MMDrawerSide side = x > 0 ? MMDrawerSideLeft : x < 0 ? MMDrawerSideRight : MMDrawerSideNone;
            CGFloat before = centerOffset();
            MMDrawerSide shown = before > 0 ? MMDrawerSideLeft : before < 0 ? MMDrawerSideRight : MMDrawerSideNone;
            // Crossing to a new side (or leaving 0) prepares that drawer, which hides the other
            // one.
            if (side != MMDrawerSideNone && side != shown) prepareToPresentDrawer(side);
            setCenterOffset(x);
            if (side == MMDrawerSideLeft && maxLeft > 0) updateVisualState(side, x / maxLeft);
            if (side == MMDrawerSideRight && maxRight > 0) updateVisualState(side, -x / maxRight);
            break;
        }
        case UIGestureRecognizerStateEnded:
        case UIGestureRecognizerStateCancelled: {
            CGFloat x = centerOffset();
            CGFloat v = pan.velocityInView(root.get()).x;
            if (x > 0) {
                // A fling past the threshold decides the direction; otherwise position does. With
                // a width of 280, a slow release at 150 opens and at 100 closes, and a fast
                // leftward fling closes.
                bool open = v > kPanVelocityThreshold ||
                            (std::fabs(v) <= kPanVelocityThreshold && x > _maximumLeftDrawerWidth / 2);
                if (open)
                    openDrawerSide(MMDrawerSideLeft, true);
                else
                    closeDrawerAnimated(true);
            } else if (x < 0) {
                bool open = v < -kPanVelocityThreshold ||
                            (std::fabs(v) <= kPanVelocityThreshold && -x > _maximumRightDrawerWidth / 2);
                if (open)
                    openDrawerSide(MMDrawerSideRight, true);
                else
                    closeDrawerAnimated(true);
            } else {
                // Released exactly at 0: recorded as closed without animating.
                _openSide = MMDrawerSideNone;
            }
            break;
        }
        default:
            break;
    }
}
