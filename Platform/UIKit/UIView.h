#pragma once
// The view tree: geometry (kept on the view's layer), look, subviews in
// order, autoresizing, layout passes, coordinate conversion with transforms,
// hit testing, touches through the responder chain, gesture recognisers and
// block animations on the run loop's clock.
//
// Animations: the model value changes at once; every animatable property
// that changes inside an animation block (frame, bounds, center, transform,
// alpha, backgroundColor) gets a layer animation under its key path. The
// completion runs with finished = true at delay + duration, or with
// finished = false (on the next turn of the run loop) when one of its
// animations is removed or replaced by a later animation of the same
// property. A block that changes nothing animatable still completes, with
// finished = true, after delay + duration.
#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CALayer.h"
#include "UIResponder.h"

class UIWindow;
class UIViewController;
class UIGestureRecognizer;

enum UIViewAutoresizing : unsigned {
    UIViewAutoresizingNone = 0,
    UIViewAutoresizingFlexibleLeftMargin = 1 << 0,
    UIViewAutoresizingFlexibleWidth = 1 << 1,
    UIViewAutoresizingFlexibleRightMargin = 1 << 2,
    UIViewAutoresizingFlexibleTopMargin = 1 << 3,
    UIViewAutoresizingFlexibleHeight = 1 << 4,
    UIViewAutoresizingFlexibleBottomMargin = 1 << 5,
};

enum UIViewContentMode : int {
    UIViewContentModeScaleToFill = 0,
    UIViewContentModeScaleAspectFit = 1,
    UIViewContentModeScaleAspectFill = 2,
    UIViewContentModeRedraw = 3,
    UIViewContentModeCenter = 4,
    UIViewContentModeTop = 5,
    UIViewContentModeBottom = 6,
    UIViewContentModeLeft = 7,
    UIViewContentModeRight = 8,
    UIViewContentModeTopLeft = 9,
    UIViewContentModeTopRight = 10,
    UIViewContentModeBottomLeft = 11,
    UIViewContentModeBottomRight = 12,
};

enum UIViewAnimationOptions : unsigned {
    UIViewAnimationOptionLayoutSubviews = 1 << 0,
    UIViewAnimationOptionAllowUserInteraction = 1 << 1,
    UIViewAnimationOptionBeginFromCurrentState = 1 << 2,
    UIViewAnimationOptionRepeat = 1 << 3,
    UIViewAnimationOptionAutoreverse = 1 << 4,
    UIViewAnimationOptionOverrideInheritedDuration = 1 << 5,
    UIViewAnimationOptionOverrideInheritedCurve = 1 << 6,
    UIViewAnimationOptionAllowAnimatedContent = 1 << 7,
    UIViewAnimationOptionShowHideTransitionViews = 1 << 8,
    UIViewAnimationOptionCurveEaseInOut = 0 << 16,
    UIViewAnimationOptionCurveEaseIn = 1 << 16,
    UIViewAnimationOptionCurveEaseOut = 2 << 16,
    UIViewAnimationOptionCurveLinear = 3 << 16,
    UIViewAnimationOptionTransitionNone = 0 << 20,
    UIViewAnimationOptionTransitionFlipFromLeft = 1 << 20,
    UIViewAnimationOptionTransitionFlipFromRight = 2 << 20,
    UIViewAnimationOptionTransitionCurlUp = 3 << 20,
    UIViewAnimationOptionTransitionCurlDown = 4 << 20,
    UIViewAnimationOptionTransitionCrossDissolve = 5 << 20,
};

enum UIViewAnimationCurve : int {
    UIViewAnimationCurveEaseInOut = 0,
    UIViewAnimationCurveEaseIn = 1,
    UIViewAnimationCurveEaseOut = 2,
    UIViewAnimationCurveLinear = 3,
};

class UIView : public UIResponder {
public:
    explicit UIView(CGRect frame = CGRectZero);
    // The C++ form of +layerClass: a subclass passes the layer it is backed by.
    UIView(CGRect frame, std::shared_ptr<CALayer> layer);
    ~UIView() override;

    std::shared_ptr<UIView> sharedView() { return std::static_pointer_cast<UIView>(shared_from_this()); }

    // ---- geometry ----
    CGRect frame() const { return _layer->frame(); }
    virtual void setFrame(CGRect frame);
    CGRect bounds() const { return _layer->bounds(); }
    virtual void setBounds(CGRect bounds);
    CGPoint center() const { return _layer->position(); }
    virtual void setCenter(CGPoint center);
    CGAffineTransform transform() const { return _layer->affineTransform(); }
    virtual void setTransform(const CGAffineTransform& t);
    const std::shared_ptr<CALayer>& layer() const { return _layer; }
    CGFloat contentScaleFactor() const { return _layer->contentsScale(); }
    void setContentScaleFactor(CGFloat s) { _layer->setContentsScale(s); }

    // The view-geometry accessors of the frame (width, height, edges, size).
    CGFloat width() const { return frame().size.width; }
    void setWidth(CGFloat w);
    CGFloat height() const { return frame().size.height; }
    void setHeight(CGFloat h);
    CGFloat left() const { return frame().origin.x; }
    void setLeft(CGFloat x);
    CGFloat top() const { return frame().origin.y; }
    void setTop(CGFloat y);
    CGFloat right() const { return CGRectGetMaxX(frame()); }
    void setRight(CGFloat r);  // moves; keeps the width
    CGFloat bottom() const { return CGRectGetMaxY(frame()); }
    void setBottom(CGFloat b);  // moves; keeps the height
    CGSize size() const { return frame().size; }
    void setSize(CGSize s);
    CGPoint origin() const { return frame().origin; }
    void setOrigin(CGPoint p);
    CGFloat centerX() const { return center().x; }
    void setCenterX(CGFloat x) { setCenter({x, center().y}); }
    CGFloat centerY() const { return center().y; }
    void setCenterY(CGFloat y) { setCenter({center().x, y}); }

    // ---- look ----
    CGFloat alpha() const { return _layer->opacity(); }
    virtual void setAlpha(CGFloat alpha);
    bool isHidden() const { return _layer->isHidden(); }
    virtual void setHidden(bool hidden);
    bool isOpaque() const { return _layer->isOpaque(); }
    void setOpaque(bool o) { _layer->setOpaque(o); }
    std::optional<UIColor> backgroundColor() const { return _layer->backgroundColor(); }
    virtual void setBackgroundColor(std::optional<UIColor> color);
    bool clipsToBounds() const { return _layer->masksToBounds(); }
    void setClipsToBounds(bool c) { _layer->setMasksToBounds(c); }
    bool isUserInteractionEnabled() const { return _userInteractionEnabled; }
    void setUserInteractionEnabled(bool e) { _userInteractionEnabled = e; }
    bool isMultipleTouchEnabled() const { return _multipleTouchEnabled; }
    void setMultipleTouchEnabled(bool e) { _multipleTouchEnabled = e; }
    bool isExclusiveTouch() const { return _exclusiveTouch; }
    void setExclusiveTouch(bool e) { _exclusiveTouch = e; }
    long tag() const { return _tag; }
    void setTag(long tag) { _tag = tag; }
    UIViewContentMode contentMode() const { return _contentMode; }
    void setContentMode(UIViewContentMode m) { _contentMode = m; }
    // Its own tint, else the superview's, else the system blue.
    UIColor tintColor() const;
    void setTintColor(std::optional<UIColor> c);
    virtual void tintColorDidChange() {}
    bool hasOwnTintColor() const { return _tintColor.has_value(); }

    // ---- drawing ----
    // The view's own content, in its bounds coordinates, drawn by the renderer
    // after the layer's background and before the subviews, through
    // UIGraphicsGetCurrentContext() (clip, transform and alpha applied). No
    // backing store is kept: it runs whenever the view is drawn, with rect
    // the bounds. The default draws nothing.
    virtual void drawRect(CGRect /*rect*/) {}
    // Whether that drawing is cut to the bounds, as a backing store of the
    // bounds' size would cut it; a label's glyphs are not.
    virtual bool clipsOwnDrawing() const { return true; }
    // Tells the renderer that the content changed; the flag clears when the
    // view is next drawn. UIViewContentModeRedraw marks the view on every
    // change of its bounds' size.
    void setNeedsDisplay() { _layer->setNeedsDisplay(); }
    void setNeedsDisplayInRect(CGRect /*rect*/) { _layer->setNeedsDisplay(); }
    bool needsDisplay() const { return _layer->needsDisplay(); }
    // How opaque the view shows on top of its alpha while its look says so
    // (a pressed system button fades); 1 by default.
    virtual CGFloat displayOpacity() const { return 1; }

    // ---- hierarchy ----
    std::shared_ptr<UIView> superview() const;
    UIView* superviewPtr() const { return _superview; }
    const std::vector<std::shared_ptr<UIView>>& subviews() const { return _subviews; }
    std::shared_ptr<UIWindow> window() const;
    void addSubview(const std::shared_ptr<UIView>& view);
    void insertSubviewAtIndex(const std::shared_ptr<UIView>& view, long index);
    void insertSubviewAboveSubview(const std::shared_ptr<UIView>& view, const std::shared_ptr<UIView>& sibling);
    void insertSubviewBelowSubview(const std::shared_ptr<UIView>& view, const std::shared_ptr<UIView>& sibling);
    void bringSubviewToFront(const std::shared_ptr<UIView>& view);
    void sendSubviewToBack(const std::shared_ptr<UIView>& view);
    void exchangeSubviewAtIndex(long a, long b);
    void removeFromSuperview();
    bool isDescendantOfView(const UIView* view) const;
    // Depth first, the receiver first.
    std::shared_ptr<UIView> viewWithTag(long tag);

    virtual void willMoveToSuperview(UIView* /*newSuperview*/) {}
    virtual void didMoveToSuperview() {}
    virtual void willMoveToWindow(UIWindow* /*newWindow*/) {}
    virtual void didMoveToWindow() {}
    virtual void didAddSubview(UIView* /*subview*/) {}
    virtual void willRemoveSubview(UIView* /*subview*/) {}

    // The controller whose root view this is (internal; set by the controller).
    UIViewController* viewControllerPtr() const { return _viewController; }
    void setViewControllerPtr(UIViewController* vc) { _viewController = vc; }

    // ---- layout ----
    unsigned autoresizingMask() const { return _autoresizingMask; }
    void setAutoresizingMask(unsigned mask) { _autoresizingMask = mask; }
    bool autoresizesSubviews() const { return _autoresizesSubviews; }
    void setAutoresizesSubviews(bool a) { _autoresizesSubviews = a; }
    // Marks the view; the layout pass runs on the next turn of the run loop.
    void setNeedsLayout();
    bool needsLayout() const { return _needsLayout; }
    // Runs the pending layout of this view and its subviews now.
    void layoutIfNeeded();
    virtual void layoutSubviews() {}
    virtual CGSize sizeThatFits(CGSize size) const;
    virtual void sizeToFit();
    virtual CGSize intrinsicContentSize() const { return {-1, -1}; }
    // Lays out every view marked so far (the run loop does it by itself).
    static void layoutPendingViews();

    // ---- coordinates ----
    // A null view means the window's (root's) coordinates.
    CGPoint convertPointToView(CGPoint p, const UIView* view) const;
    CGPoint convertPointFromView(CGPoint p, const UIView* view) const;
    CGRect convertRectToView(CGRect r, const UIView* view) const;
    CGRect convertRectFromView(CGRect r, const UIView* view) const;

    // ---- touches ----
    virtual bool pointInside(CGPoint p, UIEvent* event) const;
    // Skips hidden views, views with alpha below 0.01 and views that do not
    // take user interaction; the last subview wins.
    virtual std::shared_ptr<UIView> hitTest(CGPoint p, UIEvent* event);
    UIResponder* nextResponder() const override;
    // Resigns the first responder inside this view; true when none is left.
    bool endEditing(bool force);

    // ---- gestures ----
    void addGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& g);
    void removeGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& g);
    const std::vector<std::shared_ptr<UIGestureRecognizer>>& gestureRecognizers() const { return _gestureRecognizers; }
    virtual bool gestureRecognizerShouldBegin(UIGestureRecognizer& /*g*/) { return true; }

    // ---- animations ----
    using Animations = std::function<void()>;
    using Completion = std::function<void(bool finished)>;
    static void animateWithDuration(double duration, const Animations& animations, Completion completion = nullptr);
    static void animateWithDuration(double duration, double delay, unsigned options, const Animations& animations,
                                    Completion completion);
    static void animateWithDurationSpring(double duration, double delay, double damping, double velocity,
                                          unsigned options, const Animations& animations, Completion completion);
    static void transitionWithView(const std::shared_ptr<UIView>& view, double duration, unsigned options,
                                   const Animations& animations, Completion completion);
    static void performWithoutAnimation(const Animations& animations);
    static void setAnimationsEnabled(bool enabled);
    static bool areAnimationsEnabled();
    // The begin/commit form. The did-stop call receives the animation's name,
    // finished and the context, and runs only while the delegate lives.
    using DidStop = std::function<void(const std::string& animationID, bool finished, const std::any& context)>;
    static void beginAnimations(const std::string& animationID, std::any context = {});
    static void commitAnimations();
    static void setAnimationDuration(double duration);
    static void setAnimationDelay(double delay);
    static void setAnimationCurve(UIViewAnimationCurve curve);
    static void setAnimationRepeatCount(float count);
    static void setAnimationBeginsFromCurrentState(bool b);
    static void setAnimationDelegate(std::weak_ptr<void> delegate);
    static void setAnimationDidStopSelector(DidStop didStop);
    // Inside an animation block (tests).
    static bool isAnimating();

protected:
    // Records a change of an animatable layer property inside an animation block.
    void recordAnimatedChange(const std::string& keyPath, const CAAnimationValue& from, const CAAnimationValue& to);
    void boundsSizeChanged(CGSize oldSize);

private:
    void attachSubview(const std::shared_ptr<UIView>& view, std::size_t index);
    void detachFromSuperview(bool notify);
    void moveToWindow(UIWindow* oldWindow, UIWindow* newWindow);
    void autoresizeSubviews(CGSize oldSize);
    CGPoint toSuperview(CGPoint p) const;
    CGPoint fromSuperview(CGPoint p) const;
    void syncSublayerOrder();

    std::shared_ptr<CALayer> _layer;
    UIView* _superview = nullptr;
    std::vector<std::shared_ptr<UIView>> _subviews;
    UIViewController* _viewController = nullptr;
    std::vector<std::shared_ptr<UIGestureRecognizer>> _gestureRecognizers;
    std::optional<UIColor> _tintColor;
    long _tag = 0;
    unsigned _autoresizingMask = UIViewAutoresizingNone;
    UIViewContentMode _contentMode = UIViewContentModeScaleToFill;
    bool _userInteractionEnabled = true;
    bool _multipleTouchEnabled = false;
    bool _exclusiveTouch = false;
    bool _autoresizesSubviews = true;
    bool _needsLayout = true;
};
