/*
 * Covers a container with a dimming overlay that holds a spinning indicator, and remembers the
 * overlay per view controller, so a controller shows at most one at a time. IndicatorView spins a
 * template image by rotating its layer; LoadingView dims its bounds, keeps an IndicatorView
 * centred and fades in and out. The free functions look up the controller's slot in a map with
 * weak keys and values. Show creates the overlay, adds it and records it; hide fades it out,
 * removes it from its superview and clears the slot.
 */
#include "UIViewController+ActivityIndicator.h"

#include <cmath>
#include <map>
#include <string>

#include "Foundation/Singleton.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIWindow.h"

namespace {
UIColor darkYellow() { return UIColor::colorWithHexString("efc000"); }

// Per-controller slot: both sides weak, so neither a freed controller nor a
// freed overlay leaves anything behind.
using Slots = std::map<std::weak_ptr<const UIResponder>, std::weak_ptr<LoadingView>, std::owner_less<>>;
Slots gSlots;
// Registered with the global state reset, which clears every slot at the State stage.
const GlobalStateReset kActivityIndicatorSlotsReset(ResetStage::State, [] { gSlots.clear(); });

// Drops entries whose controller or overlay has been freed before each use, so a dead entry never
// blocks a new overlay.
Slots& slots() {
    for (auto it = gSlots.begin(); it != gSlots.end();)
        it = it->first.expired() || it->second.expired() ? gSlots.erase(it) : std::next(it);
    return gSlots;
}

const std::string kSpinKey = "transform.rotation";
}  // namespace

// ---- IndicatorView ----

IndicatorView::IndicatorView(CGRect frame) : UIView(CGRectMake(frame.origin.x, frame.origin.y, kSize, kSize)) {
    // The frame's size is ignored: the view is always kSize square at the given origin.
    setup();
    setIndicatorColor(darkYellow());
}

void IndicatorView::initWithCoder() {
    setup();
    setIndicatorColor(tintColor());
}

void IndicatorView::setup() {
    // The guard keeps repeated calls from adding a second image view.
    if (_didSetup) return;
    _didSetup = true;
    setBackgroundColor(UIColor::clearColor());
    auto image = std::make_shared<UIImageView>(CGRectMake(0, 0, kSize, kSize));
    image->setTag(kImageTag);
    addSubview(image);
    // Hidden until startAnimating sets alpha to 1.
    setAlpha(0);
}

// The image view is found by its tag on each call instead of being held in a field.
std::shared_ptr<UIImageView> IndicatorView::imageView() {
    for (const auto& v : subviews())
        if (v->tag() == kImageTag)
            if (auto iv = std::dynamic_pointer_cast<UIImageView>(v)) return iv;
    return nullptr;
}

void IndicatorView::setIndicatorColor(const UIColor& color) {
    auto iv = imageView();
    if (!iv) return;
    auto image = UIImage::imageNamed("whiteWaitingIndicator");
    iv->setTintColor(color);
    // Template rendering draws the image in the tint colour; a missing image clears the image
    // view.
    iv->setImage(image ? image->imageWithRenderingMode(UIImageRenderingModeAlwaysTemplate) : nullptr);
}

void IndicatorView::startAnimating() {
    auto iv = imageView();
    if (!iv) return;
    // A spin already running is left alone, so calling start again does not restart the rotation.
    if (iv->layer()->animationForKey(kSpinKey)) return;
    auto spin = CAKeyframeAnimation::animationWithKeyPath(kSpinKey);
    // One turn of 2π radians, rounded through float, every 1.2 seconds, repeated without end
    // through HUGE_VALF.
    spin->values = {0.0, static_cast<double>(static_cast<float>(2 * M_PI))};
    spin->duration = 1.2;
    spin->repeatCount = HUGE_VALF;
    spin->fillMode = kCAFillModeForwards;
    // Filled forwards and kept after completion, so the animation stays on the layer until
    // stopAnimating removes it by key.
    spin->removedOnCompletion = false;
    iv->layer()->addAnimation(spin, kSpinKey);
    setAlpha(1);
}

void IndicatorView::stopAnimating() {
    setAlpha(0);
    if (auto iv = imageView()) iv->layer()->removeAnimationForKey(kSpinKey);
}

// ---- LoadingView ----

LoadingView::LoadingView(CGRect frame) : UIView(frame) { setup(); }

std::shared_ptr<LoadingView> LoadingView::viewWithFrame(CGRect frame) { return std::make_shared<LoadingView>(frame); }

void LoadingView::setup() {
    // The guard makes repeated setup calls do nothing.
    if (_initialized) return;
    setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    setBackgroundColor(defaultDimmingColor());
    setAlpha(0);
    _activityIndicator = std::make_shared<IndicatorView>(CGRectZero);
    // Centred in the current bounds; the flexible margins keep it centred when the overlay resizes
    // with its container.
    _activityIndicator->setCenter(CGPointMake(bounds().size.width / 2, bounds().size.height / 2));
    _activityIndicator->setAutoresizingMask(
        UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
        UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin);
    // The indicator spins from creation, while the overlay's own alpha of 0 keeps both hidden
    // until showAnimated.
    _activityIndicator->startAnimating();
    addSubview(_activityIndicator);
    _initialized = true;
}

void LoadingView::showAnimated(bool animated) {
    if (animated)
        UIView::animateWithDuration(kFadeDuration, [this] { setAlpha(1); });
    else
        setAlpha(1);
}

void LoadingView::hideAnimated(bool animated) {
    // The container owns the overlay while it fades; once freed, nothing is left to do.
    std::weak_ptr<UIResponder> weak = weak_from_this();
    // finish stops the spinner and detaches the overlay only if the overlay still exists when the
    // fade ends.
    auto finish = [weak] {
        // static_pointer_cast holds because this weak pointer was taken from a LoadingView.
        auto self = std::static_pointer_cast<LoadingView>(weak.lock());
        if (!self) return;
        self->_activityIndicator->stopAnimating();
        self->removeFromSuperview();
    };
    if (animated) {
        UIView::animateWithDuration(
            kFadeDuration, [this] { setAlpha(0); }, [finish](bool) { finish(); });
    } else {
        setAlpha(0);
        finish();
    }
}

// ---- the category ----

std::shared_ptr<LoadingView> pbActivityIndicator(const UIViewController& controller) {
    auto& s = slots();
    // The key is the controller's weak self; a controller that no shared_ptr owns gives an empty
    // weak pointer and finds nothing.
    auto it = s.find(controller.weak_from_this());
    return it == s.end() ? nullptr : it->second.lock();
}

void setPbActivityIndicator(UIViewController& controller, const std::shared_ptr<LoadingView>& overlay) {
    auto& s = slots();
    std::weak_ptr<const UIResponder> key = controller.weak_from_this();
    if (key.expired()) return;  // only controllers owned by a shared_ptr have a slot
    // A null overlay erases the slot rather than storing an empty entry.
    if (overlay)
        s[key] = overlay;
    else
        s.erase(key);
}

void showActivityIndicatorAnimated(UIViewController& controller, bool animated, const UIColor& backgroundColor,
                                   const std::shared_ptr<UIView>& container) {
    // A controller that already shows an overlay, or a null container, gets nothing new, so
    // overlays do not stack.
    if (pbActivityIndicator(controller) || !container) return;
    auto overlay = LoadingView::viewWithFrame(container->bounds());
    overlay->setBackgroundColor(backgroundColor);
    container->addSubview(overlay);
    overlay->showAnimated(animated);
    // The container owns the overlay; the slot holds it only weakly.
    setPbActivityIndicator(controller, overlay);
}

void showActivityIndicatorAnimated(UIViewController& controller, bool animated,
                                   const std::shared_ptr<UIView>& container) {
    showActivityIndicatorAnimated(controller, animated, LoadingView::defaultDimmingColor(), container);
}

void showActivityIndicatorAnimated(UIViewController& controller, bool animated, const UIColor& backgroundColor) {
    // Editing in the key window ends first, which closes any keyboard, and then the overlay covers
    // the whole window.
    auto window = UIApplication::sharedApplication()->keyWindow();
    if (window) window->endEditing(true);
    showActivityIndicatorAnimated(controller, animated, backgroundColor, window);
}

void showActivityIndicatorAnimated(UIViewController& controller, bool animated) {
    showActivityIndicatorAnimated(controller, animated, LoadingView::defaultDimmingColor());
}

void hideActivityIndicatorAnimated(UIViewController& controller, bool animated) {
    auto overlay = pbActivityIndicator(controller);
    if (!overlay) return;
    // The slot is cleared at once, so a new show can begin while the old overlay is still fading.
    overlay->hideAnimated(animated);
    setPbActivityIndicator(controller, nullptr);
}
