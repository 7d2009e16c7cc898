/*
 * Runs the splash animation as soon as the view loads. The container fades in over 1 s. After a
 * 0.5 s pause, the logo tips by kTipAngle and back twice in 0.2 s steps. After another 0.5 s
 * pause, the whole view fades out over 1 s, leaves its superview and runs the hand-over. That
 * makes 1 + 0.5 + 0.8 + 0.5 + 1 = 3.8 s. The hand-over is a file-level function set by setHandOver
 * and cleared when global state is reset.
 */
#include "SplashViewController.h"

#include "Foundation/NSRunLoop.h"
#include "Foundation/Singleton.h"
#include "UIKit/UINib.h"
#include "UIKit/UIScreen.h"

namespace {
// Empty until setHandOver installs one; an empty function is skipped at the end.
SplashViewController::HandOver gHandOver;
const GlobalStateReset kSplashHandOverReset(ResetStage::State, [] { gHandOver = nullptr; });

// The splash nib: a full-screen dark view with the container and its logo.
void registerNib() {
    // Only the first controller registers the nib; later ones reuse it.
    if (UINib::hasNib("SplashViewController")) return;
    UINib::registerNib("SplashViewController", [](const std::shared_ptr<UIResponder>&) {
        // Read when the nib loads, so the views match the screen bounds at that moment.
        CGRect screen = UIScreen::mainScreen()->bounds();
        auto view = std::make_shared<UIView>(screen);
        view->setBackgroundColor(UIColor::colorWithHexString("1D1D1D"));
        view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        auto container = std::make_shared<UIView>(screen);
        container->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        auto logo = std::make_shared<UIImageView>(
            CGRectMake(screen.size.width / 2 - 60, screen.size.height / 2 - 60, 120, 120));
        logo->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                                  UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin);
        container->addSubview(logo);
        view->addSubview(container);
        UINib::Contents contents;
        contents.topLevelObjects = {view};
        contents.outlets = {{"view", view}, {"containerView", container}, {"topLogoImageView", logo}};
        return contents;
    });
}
}  // namespace

SplashViewController::SplashViewController() : UIViewController(std::string("SplashViewController")) { registerNib(); }

void SplashViewController::showOnView(const std::shared_ptr<UIView>&) {}

void SplashViewController::setHandOver(HandOver handOver) { gHandOver = std::move(handOver); }

bool SplashViewController::setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) {
    if (name == "containerView") {
        _containerView = std::dynamic_pointer_cast<UIView>(object);
        return true;
    }
    if (name == "topLogoImageView") {
        _topLogoImageView = std::dynamic_pointer_cast<UIImageView>(object);
        return true;
    }
    return UIViewController::setOutlet(name, object);
}

void SplashViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    view()->setBackgroundColor(UIColor::colorWithHexString("1D1D1D"));
    // The chain starts at view load, not when the view appears.
    raise();
}

// Each step holds the controller until the next one: the splash keeps
// itself alive until it has removed itself.
void SplashViewController::raise() {
    auto self = std::static_pointer_cast<SplashViewController>(sharedController());
    auto container = containerView();
    // Without the container, the fade still takes its full duration, so the later steps keep their
    // timing.
    if (container) container->setAlpha(0);
    UIView::animateWithDuration(
        kFadeDuration,
        [container] {
            if (container) container->setAlpha(1);
        },
        [self](bool) { NSRunLoop::mainRunLoop().scheduleAfter(kPause, [self] { self->animate(); }); });
}

void SplashViewController::animate() {
    auto self = std::static_pointer_cast<SplashViewController>(sharedController());
    auto logo = topLogoImageView();
    if (logo) {
        CGRect before = logo->frame();
        // Moving the anchor point shifts the frame. Setting the frame back to the old origin keeps
        // the logo still, so it rotates about its bottom-left corner.
        logo->layer()->setAnchorPoint(CGPointMake(0, 1));
        logo->setFrame(
            CGRectMake(before.origin.x, before.origin.y, logo->frame().size.width, logo->frame().size.height));
    }
    // Each block rotates to an absolute angle: kTipAngle, about -0.52 rad or roughly 30 degrees
    // counter-clockwise, and 0 returns the logo upright.
    auto tip = [logo](CGFloat angle) {
        return [logo, angle] {
            if (logo) logo->setTransform(CGAffineTransformMakeRotation(angle));
        };
    };
    auto end = [self](bool) { NSRunLoop::mainRunLoop().scheduleAfter(kPause, [self] { self->remove(); }); };
    // Tip, back, tip, back, each step starting in the previous one's completion: 0.8 s in all,
    // then end.
    UIView::animateWithDuration(kTipDuration, 0, 0, tip(kTipAngle), [tip, end](bool) {
        UIView::animateWithDuration(kTipDuration, 0, 0, tip(0), [tip, end](bool) {
            UIView::animateWithDuration(kTipDuration, 0, 0, tip(kTipAngle), [tip, end](bool) {
                UIView::animateWithDuration(kTipDuration, 0, 0, tip(0), end);
            });
        });
    });
}

void SplashViewController::remove() {
    auto self = std::static_pointer_cast<SplashViewController>(sharedController());
    auto v = view();
    UIView::animateWithDuration(
        kFadeDuration, [v] { v->setAlpha(0); },
        [self, v](bool) {
            // The view is removed only after it has faded out, and the hand-over runs after it has
            // left the screen.
            v->removeFromSuperview();
            if (gHandOver) gHandOver();
        });
}
