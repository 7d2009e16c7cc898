/*
 * Builds and shows the turbo-mode hint: a dimmed full-screen layer with a bordered panel of title
 * and text, built in code as a nib for each device and registered once. show() hides any hint
 * already up, creates a new popover, stores it in a file-level pointer that owns it, lays its view
 * over the presenting screen's view and animates the panel in. A tap on the full-screen button
 * reaches hideActionCalled through a weak reference. hidePopup fades the view out, and remove()
 * then takes it out of the view tree and clears the pointer.
 */
#include "Controllers/Common/Queue/TurboModeHintPopover.h"

#include "Categories/UIDevice+Additions.h"
#include "Foundation/Dispatch.h"
#include "Foundation/Singleton.h"
#include "Helpers/PresentingScreen.h"
#include "Managers/AppearanceManager.h"
#include "UIKit/CALayer.h"
#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINib.h"

namespace {

// The hint on screen and its owner: show() sets it and remove() clears it, so a popover nobody
// else holds lives exactly as long as it is shown.
std::shared_ptr<TurboModeHintPopover> gShownHint;
// Registered with the State reset stage, so a reset drops the shown hint along with the rest of
// the global state.
const GlobalStateReset kTurboModeHintReset(ResetStage::State, [] { gShownHint.reset(); });

// Panel geometry follows the font size, e.g. iPhone (272x120 panel, 15 pt): title at y 10, 248
// wide and 23 high; text at y 37, 120 - 15 - 32 = 73 high.
UINib::Builder hintNib(CGSize screen, CGRect panel, CGFloat fontSize) {
    return [screen, panel, fontSize](const std::shared_ptr<UIResponder>& owner) {
        auto root = std::make_shared<UIView>(CGRectMake(0, 0, screen.width, screen.height));
        root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        root->setBackgroundColor(UIColor::colorWithWhite(0, 0.7));
        // A tap anywhere closes the hint.
        auto closer = UIButton::buttonWithType(UIButtonTypeCustom);
        closer->setFrame(root->bounds());
        closer->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        root->addSubview(closer);
        auto hint = std::make_shared<UIView>(panel);
        // A flexible left margin keeps the panel at the right-hand edge, under the turbo button,
        // when the root widens.
        hint->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
        hint->setBackgroundColor(UIColor::colorWithHexString("2c2c2c"));
        hint->layer()->setCornerRadius(6);
        hint->layer()->setBorderWidth(1);
        hint->layer()->setBorderColor(AppearanceManager::appYellowColor());
        // With interaction off, a tap on the panel passes through to the closer behind it, so that
        // tap also closes the hint.
        hint->setUserInteractionEnabled(false);
        auto title = std::make_shared<UILabel>(CGRectMake(12, 10, panel.size.width - 24, fontSize + 8));
        title->setText(std::string("TURBO MODE"));
        title->setFont(UIFont::fontWithName("HelveticaNeue-Bold", fontSize));
        title->setTextColor(AppearanceManager::appYellowColor());
        title->setBackgroundColor(UIColor::clearColor());
        hint->addSubview(title);
        auto text = std::make_shared<UILabel>(
            CGRectMake(12, fontSize + 22, panel.size.width - 24, panel.size.height - fontSize - 32));
        text->setText(
            std::string("Watch one ad and up to fifteen videos download at the same time, until the "
                        "queue is empty. Tap anywhere to close."));
        text->setNumberOfLines(0);
        text->setFont(AppearanceManager::helveticaNeueLightFontOfSize(fontSize - 1));
        text->setTextColor(UIColor::whiteColor());
        text->setBackgroundColor(UIColor::clearColor());
        hint->addSubview(text);
        root->addSubview(hint);
        // The owner is the popover loading this nib. The button holds it weakly, so it does not
        // keep the popover alive. If the owner is not a TurboModeHintPopover, the pointer is empty
        // and taps do nothing.
        std::weak_ptr<TurboModeHintPopover> weak = std::dynamic_pointer_cast<TurboModeHintPopover>(owner);
        closer->addTarget(
            closer.get(),
            [weak](UIControl&) {
                if (auto self = weak.lock()) self->hideActionCalled();
            },
            UIControlEventTouchUpInside);
        UINib::Contents contents;
        contents.topLevelObjects = {root};
        // The loader hands these to setOutlet: "view" goes to the base class, "hintView" is kept
        // here.
        contents.outlets = {{"view", root}, {"hintView", hint}};
        return contents;
    };
}

}  // namespace

TurboModeHintPopover::TurboModeHintPopover()
    : UIViewController(std::string(isIPad() ? "TurboModeHintPopover_iPad" : "TurboModeHintPopover_iPhone")) {
    registerNibs();
}

void TurboModeHintPopover::registerNibs() {
    // dispatch_once registers both nibs a single time per process, however many popovers are
    // created.
    static dispatch_once_t once;
    dispatch_once(&once, [] {
        // Under the turbo-mode button at the right of the bar.
        UINib::registerNib("TurboModeHintPopover_iPhone",
                           hintNib(CGSizeMake(320, 568), CGRectMake(40, 72, 272, 120), 15));
        UINib::registerNib("TurboModeHintPopover_iPad",
                           hintNib(CGSizeMake(768, 1024), CGRectMake(408, 76, 352, 130), 17));
    });
}

std::shared_ptr<TurboModeHintPopover> TurboModeHintPopover::shownPopover() { return gShownHint; }

std::shared_ptr<TurboModeHintPopover> TurboModeHintPopover::show() {
    // The old hint goes at once, without a fade, so two hints never overlap.
    if (gShownHint) gShownHint->hidePopup(false);
    auto popover = std::make_shared<TurboModeHintPopover>();
    gShownHint = popover;
    auto shell = presentingScreen();
    // With no presenting screen, the view is not added anywhere, but the popover is still recorded
    // and its panel still animates.
    auto host = shell ? shell->view() : nullptr;
    auto view = popover->view();
    if (host) {
        // Sized to the host's bounds so the dimming and the closer cover all of it.
        view->setFrame(CGRectMake(0, 0, host->bounds().size.width, host->bounds().size.height));
        host->addSubview(view);
    }
    popover->showPopup();
    return popover;
}

void TurboModeHintPopover::showPopup() {
    auto hint = hintView();
    // Without the "hintView" outlet there is nothing to animate.
    if (!hint) return;
    hint->setAlpha(0);
    // Both animations start together from this offset, transparent state.
    hint->setTransform(CGAffineTransformMakeTranslation(0, 30));
    std::weak_ptr<UIView> weak = hint;
    UIView::animateWithDuration(
        0.5, 0, 0,
        [weak] {
            if (auto h = weak.lock()) h->setAlpha(1);
        },
        nullptr);
    UIView::animateWithDuration(
        0.2, 0, 0,
        [weak] {
            if (auto h = weak.lock()) h->setTransform(CGAffineTransformIdentity);
        },
        nullptr);
}

void TurboModeHintPopover::hidePopup(bool animated) {
    // Used by show() so that the replaced hint is gone before the new one is stored.
    if (!animated) return remove();
    // Held weakly so the fade's completion does nothing if the popover has already been released.
    std::weak_ptr<TurboModeHintPopover> weak = std::static_pointer_cast<TurboModeHintPopover>(sharedController());
    auto view = viewIfLoaded();
    // A view that never loaded has nothing to fade.
    if (!view) return remove();
    UIView::animateWithDuration(
        0.1, 0, 0, [view] { view->setAlpha(0); },
        [weak](bool) {
            if (auto self = weak.lock()) self->remove();
        });
}

void TurboModeHintPopover::remove() {
    // The reference may be this popover's only owner: keep it alive to the end.
    auto keep = std::static_pointer_cast<TurboModeHintPopover>(sharedController());
    if (auto view = viewIfLoaded()) view->removeFromSuperview();
    // An older popover whose fade ends after a newer show() must not clear the newer one. For
    // example, A starts fading, show() removes A at once and stores B; when A's fade completes,
    // remove() runs again and B stays stored.
    if (gShownHint.get() == this) gShownHint.reset();
}

bool TurboModeHintPopover::setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) {
    // Every other name, such as "view", goes to the base class.
    if (name == "hintView") {
        _hintView = std::dynamic_pointer_cast<UIView>(object);
        return true;
    }
    return UIViewController::setOutlet(name, object);
}
