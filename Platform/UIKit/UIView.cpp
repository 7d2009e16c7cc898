/*
 * Implements the view: block animations recorded as layer animations, a deferred layout pass,
 * geometry setters backed by the layer, the subview hierarchy, coordinate conversion, hit testing
 * and gesture attachment. Animation blocks push a context onto a global stack. Property setters
 * run inside the block call recordAnimatedChange, which adds a layer animation tagged with the
 * block's group, and the group fires its completion once every animation has stopped after commit.
 * setNeedsLayout queues views and posts one run-loop block that lays them out. A global reset hook
 * clears the animation stack, the flags and the pending layout list.
 */
#include "UIView.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "Foundation/Clock.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/Singleton.h"
#include "UIGestureRecognizer.h"
#include "UIViewController.h"
#include "UIWindow.h"

// ---- block animations ---------------------------------------------------------

namespace {
// One per animation block; shared by every layer animation the block created, so completion runs
// only after the last of them.
struct AnimationGroup {
    int pending = 0;
    // Stays true unless any animation reports that it did not finish.
    bool finished = true;
    // Until commit, pending may fall to zero while the block is still recording changes, so firing
    // waits for this flag.
    bool committed = false;
    // Guards against a second fire, for example when a scheduled fallback and a final stop both
    // arrive.
    bool done = false;
    UIView::Completion completion;
    std::string name;
    std::any context;
    bool hasDelegate = false;
    std::weak_ptr<void> delegate;
    UIView::DidStop didStop;

    void fire() {
        if (done) return;
        done = true;
        if (completion) completion(finished);
        // didStop runs only when a delegate was set and is still alive when the group fires.
        if (didStop && hasDelegate && !delegate.expired()) didStop(name, finished, context);
    }
    void stopOne(bool f) {
        if (!f) finished = false;
        --pending;
        // Fires when the last animation stops, but only after the block is committed.
        if (committed && pending <= 0) fire();
    }
};

struct AnimationContext {
    // 0.2 is the duration a beginAnimations block uses when setAnimationDuration is never called.
    double duration = 0.2;
    double delay = 0;
    unsigned options = 0;
    float repeatCount = 0;
    std::shared_ptr<AnimationGroup> group;
};

// Nested blocks stack up; changes are always recorded into the innermost one at the back.
std::vector<AnimationContext> gAnimationStack;
bool gAnimationsEnabled = true;
// A depth counter, so nested performWithoutAnimation calls stay suppressed until the outermost one
// returns.
int gWithoutAnimation = 0;

const char* curveName(unsigned options) {
    // Bits 16 to 19 of the options select the curve, the same bits setAnimationCurve writes;
    // options 0x20000 gives 2, so ease-out.
    switch ((options >> 16) & 0xF) {
        case 1:
            return kCAMediaTimingFunctionEaseIn;
        case 2:
            return kCAMediaTimingFunctionEaseOut;
        case 3:
            return kCAMediaTimingFunctionLinear;
        default:
            return kCAMediaTimingFunctionEaseInEaseOut;
    }
}

void commitTop() {
    if (gAnimationStack.empty()) return;
    // A copy is taken before pop_back destroys the stack entry.
    AnimationContext ctx = gAnimationStack.back();
    gAnimationStack.pop_back();
    auto group = ctx.group;
    group->committed = true;
    if (group->pending <= 0) {
        // Nothing animatable changed: complete after the full time anyway.
        double wait = std::max(0.0, ctx.delay + std::max(0.0, ctx.duration));
        // With no animation recorded, completion still waits the block's delay plus duration:
        // delay 0.1 and duration 0.3 fire after 0.4, and a negative duration counts as 0.
        NSRunLoop::mainRunLoop().scheduleAfter(wait, [group] { group->fire(); });
    }
}

void runBlock(double duration, double delay, unsigned options, const UIView::Animations& animations,
              UIView::Completion completion) {
    AnimationContext ctx;
    ctx.duration = duration;
    ctx.delay = delay;
    ctx.options = options;
    // The repeat option means repeating without end.
    if (options & UIViewAnimationOptionRepeat) ctx.repeatCount = HUGE_VALF;
    ctx.group = std::make_shared<AnimationGroup>();
    ctx.group->completion = std::move(completion);
    gAnimationStack.push_back(ctx);
    // Setters called inside animations() record into this context because it is on top of the
    // stack.
    if (animations) animations();
    commitTop();
}

// ---- layout passes ----
std::vector<std::weak_ptr<UIView>> gPendingLayout;
bool gLayoutPosted = false;

const GlobalStateReset kUIViewReset(ResetStage::State, [] {
    gAnimationStack.clear();
    gAnimationsEnabled = true;
    gWithoutAnimation = 0;
    gPendingLayout.clear();
});
}  // namespace

void UIView::animateWithDuration(double duration, const Animations& animations, Completion completion) {
    runBlock(duration, 0, 0, animations, std::move(completion));
}
void UIView::animateWithDuration(double duration, double delay, unsigned options, const Animations& animations,
                                 Completion completion) {
    runBlock(duration, delay, options, animations, std::move(completion));
}
// The two spring parameters are ignored, so the block runs with the curve chosen by its options.
void UIView::animateWithDurationSpring(double duration, double delay, double, double, unsigned options,
                                       const Animations& animations, Completion completion) {
    runBlock(duration, delay, options, animations, std::move(completion));
}
// The view is ignored; the transition runs as an ordinary block with no delay.
void UIView::transitionWithView(const std::shared_ptr<UIView>&, double duration, unsigned options,
                                const Animations& animations, Completion completion) {
    runBlock(duration, 0, options, animations, std::move(completion));
}
void UIView::performWithoutAnimation(const Animations& animations) {
    ++gWithoutAnimation;
    if (animations) animations();
    --gWithoutAnimation;
}
void UIView::setAnimationsEnabled(bool enabled) { gAnimationsEnabled = enabled; }
bool UIView::areAnimationsEnabled() { return gAnimationsEnabled; }
// True only while a block is open and recording, not while its animations are playing.
bool UIView::isAnimating() { return !gAnimationStack.empty(); }

void UIView::beginAnimations(const std::string& animationID, std::any context) {
    AnimationContext ctx;
    ctx.group = std::make_shared<AnimationGroup>();
    ctx.group->name = animationID;
    ctx.group->context = std::move(context);
    gAnimationStack.push_back(ctx);
}
void UIView::commitAnimations() { commitTop(); }
// The setAnimation setters change only the innermost open block and do nothing outside one.
void UIView::setAnimationDuration(double d) {
    if (!gAnimationStack.empty()) gAnimationStack.back().duration = d;
}
void UIView::setAnimationDelay(double d) {
    if (!gAnimationStack.empty()) gAnimationStack.back().delay = d;
}
void UIView::setAnimationCurve(UIViewAnimationCurve curve) {
    if (!gAnimationStack.empty())
        gAnimationStack.back().options = (gAnimationStack.back().options & ~(0xFu << 16)) | (unsigned(curve) << 16);
}
void UIView::setAnimationRepeatCount(float count) {
    if (!gAnimationStack.empty()) gAnimationStack.back().repeatCount = count;
}
void UIView::setAnimationBeginsFromCurrentState(bool) {}
void UIView::setAnimationDelegate(std::weak_ptr<void> delegate) {
    if (gAnimationStack.empty()) return;
    gAnimationStack.back().group->delegate = std::move(delegate);
    gAnimationStack.back().group->hasDelegate = true;
}
void UIView::setAnimationDidStopSelector(DidStop didStop) {
    if (!gAnimationStack.empty()) gAnimationStack.back().group->didStop = std::move(didStop);
}

void UIView::recordAnimatedChange(const std::string& keyPath, const CAAnimationValue& from,
                                  const CAAnimationValue& to) {
    // Outside a block, with animations disabled, or inside performWithoutAnimation, the change
    // just applies with no animation.
    if (gAnimationStack.empty() || !gAnimationsEnabled || gWithoutAnimation > 0) return;
    if (from == to) return;
    AnimationContext& ctx = gAnimationStack.back();
    // A block of zero or negative duration applies changes at once, so pending never rises and
    // commit schedules completion straight away.
    if (ctx.duration <= 0) return;
    auto group = ctx.group;
    if (auto existing = std::dynamic_pointer_cast<CABasicAnimation>(_layer->animationForKey(keyPath));
        existing && existing->blockTag == group.get()) {
        // When one block sets the same key twice, the running animation is retargeted instead of a
        // second one being added, so pending counts it once.
        existing->toValue = to;  // the same block changed it again
        return;
    }
    auto anim = CABasicAnimation::animationWithKeyPath(keyPath);
    anim->fromValue = from;
    anim->toValue = to;
    anim->duration = ctx.duration;
    // The delay becomes an absolute begin time taken from the shared clock.
    if (ctx.delay > 0) anim->beginTime = Clock::current().now() + ctx.delay;
    anim->timingFunction = curveName(ctx.options);
    anim->repeatCount = ctx.repeatCount;
    anim->autoreverses = (ctx.options & UIViewAnimationOptionAutoreverse) != 0;
    anim->fillMode = kCAFillModeBoth;
    anim->blockTag = group.get();
    // The closure shares ownership of the group, keeping it alive after commit pops the context.
    anim->didStop = [group](bool finished) { group->stopOne(finished); };
    ++group->pending;
    _layer->addAnimation(anim, keyPath);
}

// ---- construction ----------------------------------------------------------------

UIView::UIView(CGRect frame) : UIView(frame, CALayer::layer()) {}

// A null layer is replaced with a fresh one. The bounds start at the origin with the standardized
// size, so a frame of width -50 gives bounds 50 wide.
UIView::UIView(CGRect frame, std::shared_ptr<CALayer> layer) : _layer(layer ? std::move(layer) : CALayer::layer()) {
    _layer->setDelegate(this);
    _layer->setFrame(frame);
    _layer->setBounds(CGRectMake(0, 0, CGRectStandardize(frame).size.width, CGRectStandardize(frame).size.height));
}

UIView::~UIView() {
    // Raw back-pointers to this view are cleared in subviews, the layer and recognizers so none of
    // them points at freed memory.
    for (auto& s : _subviews) s->_superview = nullptr;
    if (_layer->delegate() == this) _layer->setDelegate(nullptr);
    for (auto& g : _gestureRecognizers) g->setView(nullptr);
}

// ---- geometry --------------------------------------------------------------------

void UIView::setFrame(CGRect f) {
    CGPoint oldPos = _layer->position();
    CGRect oldBounds = _layer->bounds();
    _layer->setFrame(f);
    // The layer derives position and bounds from the frame, so each is recorded as its own
    // animated key.
    recordAnimatedChange("position", oldPos, _layer->position());
    recordAnimatedChange("bounds", oldBounds, _layer->bounds());
    // Only a size change triggers redraw, autoresizing and layout; a pure move does not.
    if (oldBounds.size != _layer->bounds().size) boundsSizeChanged(oldBounds.size);
}

void UIView::setBounds(CGRect b) {
    CGRect old = _layer->bounds();
    _layer->setBounds(b);
    recordAnimatedChange("bounds", old, b);
    if (old.size != b.size) boundsSizeChanged(old.size);
}

void UIView::setCenter(CGPoint c) {
    CGPoint old = _layer->position();
    _layer->setPosition(c);
    recordAnimatedChange("position", old, c);
}

void UIView::setTransform(const CGAffineTransform& t) {
    CATransform3D old = _layer->transform();
    _layer->setAffineTransform(t);
    recordAnimatedChange("transform", old, _layer->transform());
}

void UIView::boundsSizeChanged(CGSize oldSize) {
    // Redraw content mode repaints on resize, and autoresizing runs before this view is marked for
    // layout.
    if (_contentMode == UIViewContentModeRedraw) setNeedsDisplay();
    if (_autoresizesSubviews) autoresizeSubviews(oldSize);
    setNeedsLayout();
}

void UIView::setWidth(CGFloat w) {
    CGRect f = frame();
    f.size.width = w;
    setFrame(f);
}
void UIView::setHeight(CGFloat h) {
    CGRect f = frame();
    f.size.height = h;
    setFrame(f);
}
void UIView::setLeft(CGFloat x) {
    CGRect f = frame();
    f.origin.x = x;
    setFrame(f);
}
void UIView::setTop(CGFloat y) {
    CGRect f = frame();
    f.origin.y = y;
    setFrame(f);
}
void UIView::setRight(CGFloat r) {
    CGRect f = frame();
    // Keeps the width and moves the origin: width 40 with right 100 puts x at 60.
    f.origin.x = r - f.size.width;
    setFrame(f);
}
void UIView::setBottom(CGFloat b) {
    CGRect f = frame();
    f.origin.y = b - f.size.height;
    setFrame(f);
}
void UIView::setSize(CGSize s) {
    CGRect f = frame();
    f.size = s;
    setFrame(f);
}
void UIView::setOrigin(CGPoint p) {
    CGRect f = frame();
    f.origin = p;
    setFrame(f);
}

// ---- look ----------------------------------------------------------------------

void UIView::setAlpha(CGFloat a) {
    double old = _layer->opacity();
    _layer->setOpacity(static_cast<float>(a));
    // Old and new values are compared as doubles after float rounding, so an unchanged alpha
    // records nothing.
    recordAnimatedChange("opacity", old, static_cast<double>(_layer->opacity()));
}

void UIView::setHidden(bool h) {
    // A hidden first responder resigns first, which can trigger its end-of-editing callbacks.
    if (h && isFirstResponder()) resignFirstResponder();
    _layer->setHidden(h);
}

void UIView::setBackgroundColor(std::optional<UIColor> c) {
    // A missing colour is treated as clear, so fading to or from no colour still animates.
    UIColor old = _layer->backgroundColor().value_or(UIColor::clearColor());
    _layer->setBackgroundColor(c);
    recordAnimatedChange("backgroundColor", old, c.value_or(UIColor::clearColor()));
}

UIColor UIView::tintColor() const {
    // Walks the raw superview chain to the first view with an explicit tint; the default is the
    // system blue.
    for (const UIView* v = this; v; v = v->_superview)
        if (v->_tintColor) return *v->_tintColor;
    return UIColor::systemBlueColor();
}

void UIView::setTintColor(std::optional<UIColor> c) {
    _tintColor = std::move(c);
    // Every view that inherits the colour hears of it, as in UIKit.
    std::function<void(UIView&)> tell = [&tell](UIView& v) {
        v.tintColorDidChange();
        for (const auto& sub : v._subviews)
            if (sub && !sub->_tintColor) tell(*sub);
    };
    tell(*this);
}

// ---- hierarchy -------------------------------------------------------------------

std::shared_ptr<UIView> UIView::superview() const {
    if (!_superview) return nullptr;
    // Null when the superview is not owned by a shared_ptr.
    return std::static_pointer_cast<UIView>(_superview->weak_from_this().lock());
}

std::shared_ptr<UIWindow> UIView::window() const {
    const UIView* v = this;
    while (v->_superview) v = v->_superview;
    // The root of the chain must be a UIWindow; a detached tree has no window.
    auto* w = dynamic_cast<const UIWindow*>(v);
    if (!w) return nullptr;
    return std::static_pointer_cast<UIWindow>(std::const_pointer_cast<UIResponder>(w->weak_from_this().lock()));
}

namespace {
// Raw-pointer form used during reparenting, when no shared ownership is needed.
UIWindow* windowOf(const UIView* v) {
    if (!v) return nullptr;
    while (v->superviewPtr()) v = v->superviewPtr();
    return dynamic_cast<UIWindow*>(const_cast<UIView*>(v));
}
}  // namespace

void UIView::moveToWindow(UIWindow* oldWindow, UIWindow* newWindow) {
    // Moving within one window, or between two null windows, sends no callbacks.
    if (oldWindow == newWindow) return;
    willMoveToWindow(newWindow);
    if (!newWindow) {
        // Leaving every window drops focus before the subtree is told about the move.
        if (auto* fr = dynamic_cast<UIView*>(UIResponder::currentFirstResponder()); fr == this) resignFirstResponder();
    }
    // Iterates over a copy because the callbacks may change the subview list.
    auto subs = _subviews;
    for (auto& s : subs) s->moveToWindow(oldWindow, newWindow);
    didMoveToWindow();
}

void UIView::syncSublayerOrder() {
    // View layers follow subview order; free sublayers keep their places after them.
    std::vector<std::shared_ptr<CALayer>> free;
    for (auto& l : _layer->sublayers()) {
        bool isView = std::any_of(_subviews.begin(), _subviews.end(), [&](auto& s) { return s->_layer == l; });
        if (!isView) free.push_back(l);
    }
    std::size_t i = 0;
    // The view layers are placed at indexes 0 to n-1 in subview order.
    for (auto& s : _subviews) _layer->insertSublayerAtIndex(s->_layer, i++);
    (void)free;
}

void UIView::attachSubview(const std::shared_ptr<UIView>& view, std::size_t index) {
    if (!view || view.get() == this) return;
    // Keeps the view alive while it is erased and reinserted.
    auto keep = view;
    // The old window is read before any detaching, so the move is reported from where the view
    // really was.
    UIWindow* oldWindow = windowOf(view.get());
    if (view->_superview == this) {
        auto it = std::find(_subviews.begin(), _subviews.end(), view);
        std::size_t cur = static_cast<std::size_t>(it - _subviews.begin());
        _subviews.erase(it);
        // A reorder within the same parent sends no callbacks. For subviews [A,B,C], moving A (at
        // 0) to index 3 shifts it to 2 after the erase, giving [B,C,A].
        if (cur < index) --index;
        index = std::min(index, _subviews.size());
        _subviews.insert(_subviews.begin() + static_cast<long>(index), view);
        syncSublayerOrder();
        return;
    }
    view->willMoveToSuperview(this);
    // Detaches silently; the window move is reported once below, straight from the old window to
    // the new one.
    if (view->_superview) view->detachFromSuperview(false);
    index = std::min(index, _subviews.size());
    _subviews.insert(_subviews.begin() + static_cast<long>(index), view);
    view->_superview = this;
    syncSublayerOrder();
    view->moveToWindow(oldWindow, windowOf(this));
    view->didMoveToSuperview();
    didAddSubview(view.get());
    // Only the added view is laid out anew: a superview that adds views in its
    // own layoutSubviews must not mark itself again.
    view->setNeedsLayout();
}

void UIView::detachFromSuperview(bool notify) {
    UIView* sup = _superview;
    if (!sup) return;
    // Holds the view because erasing it from the parent's vector may drop its last owner.
    auto keep = sharedView();
    UIWindow* oldWindow = windowOf(this);
    // willMoveToSuperview and the window and superview notifications are skipped when notify is
    // false, but the parent's willRemoveSubview always runs.
    if (notify) willMoveToSuperview(nullptr);
    sup->willRemoveSubview(this);
    auto& subs = sup->_subviews;
    subs.erase(std::remove_if(subs.begin(), subs.end(), [this](auto& s) { return s.get() == this; }), subs.end());
    _layer->removeFromSuperlayer();
    _superview = nullptr;
    if (notify) {
        moveToWindow(oldWindow, nullptr);
        didMoveToSuperview();
    }
}

void UIView::addSubview(const std::shared_ptr<UIView>& view) { attachSubview(view, _subviews.size()); }

void UIView::insertSubviewAtIndex(const std::shared_ptr<UIView>& view, long index) {
    // A negative index becomes 0, so the view goes to the back.
    attachSubview(view, static_cast<std::size_t>(std::max(0L, index)));
}

void UIView::insertSubviewAboveSubview(const std::shared_ptr<UIView>& view, const std::shared_ptr<UIView>& sibling) {
    auto it = std::find(_subviews.begin(), _subviews.end(), sibling);
    // When the sibling is not a subview, the view is simply added on top.
    if (it == _subviews.end()) return addSubview(view);
    attachSubview(view, static_cast<std::size_t>(it - _subviews.begin()) + 1);
}

void UIView::insertSubviewBelowSubview(const std::shared_ptr<UIView>& view, const std::shared_ptr<UIView>& sibling) {
    auto it = std::find(_subviews.begin(), _subviews.end(), sibling);
    if (it == _subviews.end()) return addSubview(view);
    attachSubview(view, static_cast<std::size_t>(it - _subviews.begin()));
}

void UIView::bringSubviewToFront(const std::shared_ptr<UIView>& view) {
    // Ignored for views that are not subviews of this one.
    if (view && view->_superview == this) attachSubview(view, _subviews.size());
}

void UIView::sendSubviewToBack(const std::shared_ptr<UIView>& view) {
    if (view && view->_superview == this) attachSubview(view, 0);
}

void UIView::exchangeSubviewAtIndex(long a, long b) {
    auto n = static_cast<long>(_subviews.size());
    // Out-of-range or equal indexes do nothing; the swap sends no hierarchy callbacks.
    if (a < 0 || b < 0 || a >= n || b >= n || a == b) return;
    std::swap(_subviews[static_cast<std::size_t>(a)], _subviews[static_cast<std::size_t>(b)]);
    syncSublayerOrder();
}

void UIView::removeFromSuperview() {
    if (!_superview) return;
    detachFromSuperview(true);
}

bool UIView::isDescendantOfView(const UIView* view) const {
    // Counts the view itself as its own descendant.
    for (const UIView* v = this; v; v = v->_superview)
        if (v == view) return true;
    return false;
}

std::shared_ptr<UIView> UIView::viewWithTag(long tag) {
    // Depth-first, checking the view itself before its subviews in order, and returning the first
    // match.
    if (_tag == tag) return sharedView();
    for (auto& s : _subviews)
        if (auto v = s->viewWithTag(tag)) return v;
    return nullptr;
}

// ---- layout ------------------------------------------------------------------------

void UIView::setNeedsLayout() {
    _needsLayout = true;
    auto weak = std::static_pointer_cast<UIView>(weak_from_this().lock());
    // A view not owned by a shared_ptr is only flagged and never queued.
    if (!weak) return;
    gPendingLayout.push_back(weak);
    if (!gLayoutPosted) {
        gLayoutPosted = true;
        // Clears the flag however the block ends, run or dropped with the loop.
        struct Guard {
            ~Guard() { gLayoutPosted = false; }
        };
        auto guard = std::make_shared<Guard>();
        NSRunLoop::mainRunLoop().post([guard] { UIView::layoutPendingViews(); });
    }
}

void UIView::layoutPendingViews() {
    gLayoutPosted = false;
    // The list is moved out first, so views marked during this pass queue up for the next one.
    auto pending = std::move(gPendingLayout);
    gPendingLayout.clear();
    for (auto& w : pending)
        if (auto v = w.lock())
            if (v->_needsLayout) v->layoutIfNeeded();
}

void UIView::layoutIfNeeded() {
    auto keep = weak_from_this().lock();
    if (_needsLayout) {
        // The flag is cleared before layoutSubviews, so a layout that marks the view again queues
        // a fresh pass.
        _needsLayout = false;
        layoutSubviews();
    }
    auto subs = _subviews;
    for (auto& s : subs) s->layoutIfNeeded();
}

// Returns the current size, so sizeToFit changes nothing unless a subclass overrides this.
CGSize UIView::sizeThatFits(CGSize) const { return bounds().size; }

void UIView::sizeToFit() {
    CGSize s = sizeThatFits(bounds().size);
    CGRect f = frame();
    f.size = s;
    setFrame(f);
}

void UIView::autoresizeSubviews(CGSize oldSize) {
    CGSize newSize = bounds().size;
    auto subs = _subviews;
    for (auto& v : subs) {
        unsigned m = v->_autoresizingMask;
        if (m == 0) continue;
        CGRect f = v->frame();
        // Flexible parts along one axis share the size change in proportion to their old lengths.
        // Old 100 to new 200, with x 10, width 80 and flexible width and right margin, gives sum
        // 90; the width grows by about 88.9, x stays, and the margin takes the rest.
        auto axis = [](CGFloat oldTotal, CGFloat newTotal, CGFloat& pos, CGFloat& len, bool fa, bool fl, bool fb) {
            CGFloat delta = newTotal - oldTotal;
            if (delta == 0 || !(fa || fl || fb)) return;
            CGFloat a = pos, l = len, b = oldTotal - pos - len;
            CGFloat sum = (fa ? a : 0) + (fl ? l : 0) + (fb ? b : 0);
            int n = (fa ? 1 : 0) + (fl ? 1 : 0) + (fb ? 1 : 0);
            CGFloat da, dl;
            if (sum > 0) {
                da = fa ? delta * a / sum : 0;
                dl = fl ? delta * l / sum : 0;
            } else {
                // When every flexible part has zero length, the change is split equally among
                // them.
                da = fa ? delta / n : 0;
                dl = fl ? delta / n : 0;
            }
            pos = a + da;
            len = l + dl;
        };
        axis(oldSize.width, newSize.width, f.origin.x, f.size.width, m & UIViewAutoresizingFlexibleLeftMargin,
             m & UIViewAutoresizingFlexibleWidth, m & UIViewAutoresizingFlexibleRightMargin);
        axis(oldSize.height, newSize.height, f.origin.y, f.size.height, m & UIViewAutoresizingFlexibleTopMargin,
             m & UIViewAutoresizingFlexibleHeight, m & UIViewAutoresizingFlexibleBottomMargin);
        v->setFrame(f);
    }
}

// ---- coordinates -----------------------------------------------------------------------

CGPoint UIView::toSuperview(CGPoint p) const {
    CGRect b = _layer->bounds();
    CGPoint a = _layer->anchorPoint();
    // For bounds {0,0,100,50} with a centred anchor, point (0,0) becomes (-50,-25); with position
    // (200,100) and no transform it maps to (150,75).
    CGPoint local{p.x - (b.origin.x + a.x * b.size.width), p.y - (b.origin.y + a.y * b.size.height)};
    CGPoint q = CATransform3DApplyToPoint(_layer->transform(), local);
    return {q.x + _layer->position().x, q.y + _layer->position().y};
}

CGPoint UIView::fromSuperview(CGPoint p) const {
    CGRect b = _layer->bounds();
    CGPoint a = _layer->anchorPoint();
    CGPoint q{p.x - _layer->position().x, p.y - _layer->position().y};
    // A transform that cannot be unprojected gives NaN, which fails any containment test.
    auto local = CATransform3DUnprojectPoint(_layer->transform(), q).value_or(CGPoint{NAN, NAN});
    return {local.x + b.origin.x + a.x * b.size.width, local.y + b.origin.y + a.y * b.size.height};
}

CGPoint UIView::convertPointToView(CGPoint p, const UIView* view) const {
    if (view == this) return p;
    const UIView* v = this;
    while (v) {
        if (v == view) return p;
        if (!v->_superview) break;
        // Climbs toward the root and returns early if the target is an ancestor; a null target
        // means root coordinates.
        p = v->toSuperview(p);
        v = v->_superview;
    }
    if (!view) return p;
    // Otherwise the point, now in root coordinates, is brought down into the target.
    return view->convertPointFromView(p, nullptr);
}

CGPoint UIView::convertPointFromView(CGPoint p, const UIView* view) const {
    if (view == this) return p;
    // Into root coordinates first, then down the chain to this view.
    if (view) p = view->convertPointToView(p, nullptr);
    std::vector<const UIView*> chain;
    // The chain leaves out the root, whose own coordinates are the starting space.
    for (const UIView* v = this; v->_superview; v = v->_superview) chain.push_back(v);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) p = (*it)->fromSuperview(p);
    return p;
}

CGRect UIView::convertRectToView(CGRect r, const UIView* view) const {
    // Maps all four corners and returns their bounding box, so a rotated rectangle grows.
    r = CGRectStandardize(r);
    CGPoint c[4] = {
        r.origin, {CGRectGetMaxX(r), r.origin.y}, {r.origin.x, CGRectGetMaxY(r)}, {CGRectGetMaxX(r), CGRectGetMaxY(r)}};
    CGFloat x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (auto& q : c) {
        CGPoint t = convertPointToView(q, view);
        x0 = std::min(x0, t.x), y0 = std::min(y0, t.y), x1 = std::max(x1, t.x), y1 = std::max(y1, t.y);
    }
    return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

CGRect UIView::convertRectFromView(CGRect r, const UIView* view) const {
    r = CGRectStandardize(r);
    CGPoint c[4] = {
        r.origin, {CGRectGetMaxX(r), r.origin.y}, {r.origin.x, CGRectGetMaxY(r)}, {CGRectGetMaxX(r), CGRectGetMaxY(r)}};
    CGFloat x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (auto& q : c) {
        CGPoint t = convertPointFromView(q, view);
        x0 = std::min(x0, t.x), y0 = std::min(y0, t.y), x1 = std::max(x1, t.x), y1 = std::max(y1, t.y);
    }
    return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

// ---- touches -----------------------------------------------------------------------------

bool UIView::pointInside(CGPoint p, UIEvent*) const { return CGRectContainsPoint(bounds(), p); }

std::shared_ptr<UIView> UIView::hitTest(CGPoint p, UIEvent* event) {
    // Hidden views, views with interaction off and views under 0.01 opacity take no touches, and
    // neither do their subviews.
    if (isHidden() || !_userInteractionEnabled || _layer->opacity() < 0.01f) return nullptr;
    if (!pointInside(p, event)) return nullptr;
    auto subs = _subviews;
    // Front to back, since the last subview is drawn on top; the point is converted into each
    // child's space.
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
        CGPoint q = (*it)->fromSuperview(p);
        if (auto hit = (*it)->hitTest(q, event)) return hit;
    }
    return sharedView();
}

UIResponder* UIView::nextResponder() const {
    // A managing view controller comes before the superview in the responder chain.
    if (_viewController) return _viewController;
    return _superview;
}

bool UIView::endEditing(bool force) {
    auto* fr = dynamic_cast<UIView*>(UIResponder::currentFirstResponder());
    // Succeeds trivially when focus is outside this view; force is ignored, so the result is
    // whatever the resign returns.
    if (!fr || !fr->isDescendantOfView(this)) return true;
    bool ok = fr->resignFirstResponder();
    (void)force;
    return ok;
}

// ---- gestures ---------------------------------------------------------------------------------

void UIView::addGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& g) {
    if (!g) return;
    // A recognizer is moved off its previous view, and adding it twice does not duplicate it.
    if (auto old = g->view(); old && old.get() != this) old->removeGestureRecognizer(g);
    if (std::find(_gestureRecognizers.begin(), _gestureRecognizers.end(), g) == _gestureRecognizers.end())
        _gestureRecognizers.push_back(g);
    g->setView(this);
}

void UIView::removeGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& g) {
    auto it = std::find(_gestureRecognizers.begin(), _gestureRecognizers.end(), g);
    if (it == _gestureRecognizers.end()) return;
    (*it)->setView(nullptr);
    // The recognizer's view pointer is cleared before it leaves the list.
    _gestureRecognizers.erase(it);
}
