/*
 * Shows a content view controller's view in a ZQPopoverContainerView. The container sits on a
 * full-size ZQTouchableView added to the key window's front view. Touches on that background come
 * back through viewWasTouched and may dismiss the popover. Presentation and dismissal call the
 * content controller's appear and disappear methods around optional fades. A counter, _fadeToken,
 * lets a completion run only while no newer present or dismiss has begun. The delegate is told of
 * dismissals only when they are animated and started by a background touch.
 */
#include "External/Popover/ZQPopoverController.h"

#include "External/Popover/UIBarButtonItem+ZQPopover.h"
#include "Foundation/NSLog.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"

namespace {
// The container keeps flexible left and right margins when its superview resizes.
constexpr unsigned kContainerAutoresizingMask =
    UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin;
constexpr unsigned kAllFlexible = 63;
}  // namespace

ZQPopoverController::ZQPopoverController() = default;

ZQPopoverController::ZQPopoverController(std::shared_ptr<UIViewController> contentViewController) {
    // Only this constructor sets the background view's autoresizing mask.
    _touchAutoresizingMask = kAllFlexible;
    setContentViewController(std::move(contentViewController));
}

ZQPopoverController::~ZQPopoverController() {
    // Dismissing first removes any shown views before the members they refer to are released.
    dismissPopoverAnimated(false);
    _contentViewController.reset();
    _containerViewProperties.reset();
    _passthroughViews.clear();
    _context.reset();
}

// Appearance used when none has been set: the simple images, 15-point caps and an arrow margin of
// 1, with all other margins and offsets left at zero.
std::shared_ptr<ZQPopoverContainerViewProperties> ZQPopoverController::defaultContainerViewProperties() {
    auto p = std::make_shared<ZQPopoverContainerViewProperties>();
    p->setBgImageName("popoverBgSimple.png");
    p->setUpArrowImageName("popoverArrowUpSimple.png");
    p->setDownArrowImageName("popoverArrowDownSimple.png");
    p->setLeftArrowImageName("popoverArrowLeftSimple.png");
    p->setRightArrowImageName("popoverArrowRightSimple.png");
    // Half of the 30 x 30 background image.
    p->setLeftBgCapSize(15);
    p->setTopBgCapSize(15);
    p->setArrowMargin(1);
    return p;
}

// Only up and down arrows are named, so left and right candidates get no arrow image. Caps are
// half the given size: a 60 x 40 image gives caps of 30 and 20.
std::shared_ptr<ZQPopoverContainerViewProperties> ZQPopoverController::improvedContainerViewProperties(
    const std::string& imageName, CGSize imageSize, CGFloat arrowXOffset) {
    auto p = std::make_shared<ZQPopoverContainerViewProperties>();
    p->setBgImageName(imageName);
    p->setLeftBgCapSize(static_cast<long long>(imageSize.width / 2));
    p->setTopBgCapSize(static_cast<long long>(imageSize.height / 2));
    p->setArrowMargin(1);
    p->setUpArrowImageName("Popover_Arrow_Up");
    p->setDownArrowImageName("Popover_Arrow_Down");
    p->setArrowTopOffset(35);
    p->setArrowBottomOffset(37);
    p->setArrowXOffset(arrowXOffset);
    return p;
}

void ZQPopoverController::setContentViewController(std::shared_ptr<UIViewController> controller) {
    if (controller == _contentViewController) return;
    _contentViewController = std::move(controller);
    // A new controller clears the cached size, so the next presentation asks it for its preferred
    // size.
    _popoverContentSize = CGSizeZero;
}

void ZQPopoverController::setPopoverBgImage(const std::string& imageName, CGSize size, CGFloat arrowXOffset) {
    setContainerViewProperties(improvedContainerViewProperties(imageName, size, arrowXOffset));
}

// The front subview of the key window, or the window itself when it has none. Nothing when there
// is no key window.
std::shared_ptr<UIView> ZQPopoverController::keyView() {
    auto window = UIApplication::sharedApplication()->keyWindow();
    if (!window) return nullptr;
    if (!window->subviews().empty()) return window->subviews().front();
    return window;
}

// A ZQPopoverParentView that supplies an area wins. Otherwise the application frame is converted
// from window coordinates into the view's; with no view, the frame is returned as it is.
CGRect ZQPopoverController::displayAreaForView(const std::shared_ptr<UIView>& view) {
    if (auto parent = std::dynamic_pointer_cast<ZQPopoverParentView>(view))
        if (auto area = parent->displayAreaForPopover()) return *area;
    CGRect frame = UIScreen::mainScreen()->applicationFrame();
    auto window = UIApplication::sharedApplication()->keyWindow();
    return view ? view->convertRectFromView(frame, window.get()) : frame;
}

void ZQPopoverController::presentPopoverFromRect(CGRect rect, const std::shared_ptr<UIView>& view,
                                                 UIPopoverArrowDirection permitted, bool animated) {
    // Any popover already shown is removed at once before a new one is built.
    dismissPopoverAnimated(false);
    auto key = keyView();
    if (!view || !_contentViewController || !key) {
        PLog("ZQPopoverController", "Nothing to present: {}",
             !view  ? "no view"
             : !key ? "no key window"
                    : "no content");
        return;
    }

    auto contentView = _contentViewController->view();
    contentView->setAlpha(1);
    // The preferred size is read only while no size is cached, so it is kept across presentations
    // of the same controller.
    if (CGSizeEqualToSize(_popoverContentSize, CGSizeZero))
        _popoverContentSize = _contentViewController->preferredContentSize();

    CGRect displayArea = displayAreaForView(view);
    auto properties = _containerViewProperties ? _containerViewProperties : defaultContainerViewProperties();
    auto container =
        std::make_shared<ZQPopoverContainerView>(_popoverContentSize, rect, displayArea, permitted, properties);
    _popoverArrowDirection = container->arrowDirection();
    container->setBackgroundColor(UIColor::clearColor());

    // The background spans the key view and catches touches outside the container. The delegate is
    // held weakly so the view does not keep the controller alive. shared_from_this requires the
    // controller to be owned by a shared_ptr.
    _backgroundView = std::make_shared<ZQTouchableView>(key->bounds());
    _backgroundView->setContentMode(UIViewContentModeScaleToFill);
    _backgroundView->setAutoresizingMask(_touchAutoresizingMask);
    _backgroundView->setBackgroundColor(UIColor::clearColor());
    _backgroundView->setDelegate(std::weak_ptr<ZQTouchableViewDelegate>(shared_from_this()));
    key->addSubview(_backgroundView);

    // The container's frame was computed in the presenting view's coordinates and is converted
    // into the background view's.
    container->setFrame(_backgroundView->convertRectFromView(container->frame(), view.get()));
    _backgroundView->addSubview(container);
    container->setContentView(contentView);
    container->setAutoresizingMask(kContainerAutoresizingMask);
    setView(container);
    updateBackgroundPassthroughViews();

    _contentViewController->viewWillAppear(animated);
    container->becomeFirstResponder();

    // Bumping the token makes any pending fade completion do nothing.
    ++_fadeToken;
    if (!animated) {
        _popoverVisible = true;
        _contentViewController->viewDidAppear(false);
        return;
    }
    // With animation, the popover counts as visible and viewDidAppear is called only when the
    // fade-in completes.
    container->setAlpha(0);
    startFade(kZQPopoverFadeInAnimation, 1, {});
}

void ZQPopoverController::presentPopoverFromBarButtonItem(UIBarButtonItem& item, UIPopoverArrowDirection permitted,
                                                          bool animated) {
    auto key = keyView();
    if (!key) return;
    // An item not on a bar yields an empty anchor rectangle.
    presentPopoverFromRect(frameInView(item, *key), key, permitted, animated);
}

void ZQPopoverController::repositionPopoverFromRect(CGRect rect, const std::shared_ptr<UIView>& view,
                                                    UIPopoverArrowDirection permitted) {
    // Does nothing unless a popover is shown.
    if (!_view || !view) return;
    CGRect displayArea = displayAreaForView(view);
    _view->updatePositionWithAnchorRect(rect, displayArea, permitted);
    _popoverArrowDirection = _view->arrowDirection();
    if (_backgroundView) _view->setFrame(_backgroundView->convertRectFromView(_view->frame(), view.get()));
}

void ZQPopoverController::dismissPopoverAnimated(bool animated) { dismissPopoverAnimated(animated, false); }

void ZQPopoverController::dismissPopoverAnimated(bool animated, bool userInitiated) {
    if (!_view) return;
    if (_contentViewController) _contentViewController->viewWillDisappear(animated);
    _popoverVisible = false;
    _view->resignFirstResponder();
    ++_fadeToken;
    // Without animation, the delegate is not told of the dismissal, even for a user-initiated one.
    if (!animated) {
        if (_contentViewController) _contentViewController->viewDidDisappear(false);
        removeShownViews();
        return;
    }
    // Touches are blocked while the popover fades out.
    _view->setUserInteractionEnabled(false);
    startFade(kZQPopoverFadeOutAnimation, 0, std::any(userInitiated));
}

// The fade targets the container shown when the fade starts. The context travels with the
// animation and comes back to animationDidStop.
void ZQPopoverController::startFade(std::string_view name, CGFloat alpha, std::any context) {
    auto container = _view;
    unsigned long token = ++_fadeToken;
    std::weak_ptr<ZQPopoverController> weak = weak_from_this();
    UIView::beginAnimations(std::string(name), std::move(context));
    UIView::setAnimationDuration(kZQPopoverFadeDuration);
    UIView::setAnimationDelegate(weak);
    UIView::setAnimationDidStopSelector([weak, token](const std::string& id, bool finished, const std::any& ctx) {
        auto self = weak.lock();
        // A fade that something newer has overtaken leaves the popover alone.
        if (!self || self->_fadeToken != token) return;
        self->animationDidStop(id, finished, ctx);
    });
    container->setAlpha(alpha);
    UIView::commitAnimations();
}

// Any animation ID other than the fade-in is handled as the fade-out.
void ZQPopoverController::animationDidStop(const std::string& animationID, bool, const std::any& context) {
    if (animationID == kZQPopoverFadeInAnimation) {
        if (_view) _view->setUserInteractionEnabled(true);
        _popoverVisible = true;
        if (_contentViewController) {
            _contentViewController->viewDidAppear(true);
            if (auto presenting = std::dynamic_pointer_cast<ZQPopoverContentPresenting>(_contentViewController))
                presenting->didPresented();
        }
        return;
    }
    _popoverVisible = false;
    if (_contentViewController) _contentViewController->viewDidDisappear(true);
    removeShownViews();
    // A context that is empty or not a bool counts as not user-initiated.
    const bool* userInitiated = std::any_cast<bool>(&context);
    if (userInitiated && *userInitiated)
        if (auto d = delegate()) d->popoverControllerDidDismissPopover(*this);
}

// Clears the container and the background view, leaving the controller ready for the next
// presentation.
void ZQPopoverController::removeShownViews() {
    if (_view) _view->removeFromSuperview();
    setView(nullptr);
    if (_backgroundView) _backgroundView->removeFromSuperview();
    _backgroundView.reset();
}

void ZQPopoverController::viewWasTouched(ZQTouchableView&) {
    // Touches are ignored while the popover is fading in or out, since it is not counted visible
    // then.
    if (!_popoverVisible) return;
    auto d = delegate();
    // A delegate that gives no answer does not hold the popover.
    if (!d || d->popoverControllerShouldDismissPopover(*this).value_or(true)) dismissPopoverAnimated(true, true);
}

// The views are stored for later presentations and also pushed to a background view already shown.
void ZQPopoverController::setPassthroughViews(std::vector<std::shared_ptr<UIView>> views) {
    _passthroughViews = std::move(views);
    updateBackgroundPassthroughViews();
}

void ZQPopoverController::updateBackgroundPassthroughViews() {
    if (_backgroundView) _backgroundView->setPassthroughViews(_passthroughViews);
}
