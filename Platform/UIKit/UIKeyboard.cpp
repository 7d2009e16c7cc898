/*
 * Keeps the keyboard's state in file-level globals and moves views in and out of the key window to
 * match it. show and hide flip the visible flag, place or remove views through placeViews and
 * removeViews, post the will-notifications at once, and schedule the did-notifications
 * kAnimationDuration later on the main run loop. Frames come from size and frameOnScreen, and
 * offScreen gives the matching hidden frame. HandOver objects are counted and block hide.
 */
#include "UIKeyboard.h"

#include <nlohmann/json.hpp>

#include "CALayer.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/Singleton.h"
#include "NSValue+UIGeometry.h"
#include "UIApplication.h"
#include "UIDevice.h"
#include "UIWindow.h"

namespace {
bool gVisible = false;
bool gHardwareKeyboard = false;
// Count of live HandOver objects; hide returns early while it is above zero.
int gHandOvers = 0;
std::shared_ptr<UIView> gKeyboardView, gAccessoryView, gInputView;

nlohmann::json userInfo(CGRect begin, CGRect end) {
    return {{UIKeyboardFrameBeginUserInfoKey, NSValueWithCGRect(begin)},
            {UIKeyboardFrameEndUserInfoKey, NSValueWithCGRect(end)},
            {UIKeyboardAnimationDurationUserInfoKey, UIKeyboard::kAnimationDuration},
            {UIKeyboardAnimationCurveUserInfoKey, 7}};
}

CGRect offScreen(CGRect on) {
    const auto& s = UIDevice::settings();
    auto o = UIApplication::sharedApplication()->statusBarOrientation();
    // Puts the frame just past the screen edge the keyboard enters from: in portrait, a 216-high
    // frame at y 352 on a 568-high screen moves to y 568.
    CGRect r = on;
    switch (o) {
        case UIInterfaceOrientationLandscapeLeft:
            // Landscape frames are tall, so their width is the keyboard's height: (0, 0, 162, 568)
            // moves to x -162.
            r.origin.x = -on.size.width;
            break;
        case UIInterfaceOrientationLandscapeRight:
            r.origin.x = s.screenSize.width;
            break;
        case UIInterfaceOrientationPortraitUpsideDown:
            r.origin.y = -on.size.height;
            break;
        default:
            r.origin.y = s.screenSize.height;
            break;
    }
    return r;
}

void post(std::string_view name, const nlohmann::json& info) {
    NSNotificationCenter::defaultCenter().postNotificationName(std::string(name), nullptr, info);
}

// A light panel with rows of blank keys: it takes the touches that land on
// the keyboard; the desktop's keyboard does the typing.
std::shared_ptr<UIView> makeKeyboardView(CGSize size) {
    auto panel = std::make_shared<UIView>(CGRectMake(0, 0, size.width, size.height));
    panel->setBackgroundColor(UIColor::colorWithHexString("d1d5db"));
    const int rows[] = {10, 9, 7};
    // For 320 x 216, rows are (216 - 30) / 4 = 46.5 high and keys are (320 - 66) / 10 = 25.4 wide,
    // which leaves room for four rows with five gaps and ten keys with eleven gaps.
    const CGFloat gap = 6, rowHeight = (size.height - 5 * gap) / 4, keyWidth = (size.width - 11 * gap) / 10;
    auto key = [&](CGFloat x, CGFloat y, CGFloat w) {
        auto k = std::make_shared<UIView>(CGRectMake(x, y, w, rowHeight));
        k->setBackgroundColor(UIColor::whiteColor());
        k->layer()->setCornerRadius(5);
        k->setUserInteractionEnabled(false);
        panel->addSubview(k);
    };
    for (int r = 0; r < 3; ++r) {
        // Centres each row: the nine-key row starts at (320 - 228.6 - 48) / 2 = 21.7.
        CGFloat x = (size.width - rows[r] * keyWidth - (rows[r] - 1) * gap) / 2;
        for (int i = 0; i < rows[r]; ++i) key(x + i * (keyWidth + gap), gap + r * (rowHeight + gap), keyWidth);
    }
    key(size.width / 4, gap + 3 * (rowHeight + gap), size.width / 2);
    return panel;
}

void removeViews() {
    if (gKeyboardView) gKeyboardView->removeFromSuperview();
    if (gAccessoryView) gAccessoryView->removeFromSuperview();
    if (gInputView) gInputView->removeFromSuperview();
    gKeyboardView.reset();
    gAccessoryView.reset();
    gInputView.reset();
}

// Places the keyboard and the accessory over the bottom of the key window.
// An input view (a picker) takes the keys' place at its own height.
void placeViews(std::shared_ptr<UIView> accessory, std::shared_ptr<UIView> input) {
    // An accessory or input view that is being replaced is taken out of the window first.
    if (gAccessoryView && gAccessoryView != accessory) gAccessoryView->removeFromSuperview();
    gAccessoryView = std::move(accessory);
    if (gInputView && gInputView != input) gInputView->removeFromSuperview();
    gInputView = std::move(input);
    auto app = UIApplication::sharedApplication();
    auto window = app ? app->keyWindow() : nullptr;
    // Without a key window the globals still change, but nothing is placed.
    if (!window) return;
    CGRect bounds = window->bounds();
    CGSize k = UIKeyboard::size();
    if (gInputView) {
        if (gKeyboardView) gKeyboardView->removeFromSuperview();
        // The accessory docks on top of whatever height k ends up with.
        k.height = gInputView->frame().size.height;
        gInputView->setFrame(CGRectMake(0, bounds.size.height - k.height, bounds.size.width, k.height));
        window->addSubview(gInputView);
    } else if (gHardwareKeyboard) {
        if (gKeyboardView) gKeyboardView->removeFromSuperview();
        gKeyboardView.reset();
        // With k.height at 0, the accessory sits on the window's bottom edge.
        k.height = 0;
    } else {
        // Built once and reused until removeViews drops it.
        if (!gKeyboardView) gKeyboardView = makeKeyboardView(k);
        gKeyboardView->setFrame(CGRectMake(0, bounds.size.height - k.height, bounds.size.width, k.height));
        window->addSubview(gKeyboardView);
    }
    if (gAccessoryView) {
        CGFloat h = gAccessoryView->frame().size.height;
        gAccessoryView->setFrame(CGRectMake(0, bounds.size.height - k.height - h, bounds.size.width, h));
        window->addSubview(gAccessoryView);
    }
}
// A reset takes the keyboard down with the windows.
const GlobalStateReset kUIKeyboardReset(ResetStage::State, [] {
    gVisible = false;
    gHandOvers = 0;
    removeViews();
});
// The hardware flag is cleared only at the Settings stage; the State-stage reset above clears
// visibility and handovers and removes views without posting notifications.
const GlobalStateReset kHardwareKeyboardReset(ResetStage::Settings, [] { gHardwareKeyboard = false; });
}  // namespace

UIKeyboard::HandOver::HandOver() { ++gHandOvers; }
UIKeyboard::HandOver::~HandOver() { --gHandOvers; }

std::shared_ptr<UIView> UIKeyboard::accessoryView() { return gAccessoryView; }
std::shared_ptr<UIView> UIKeyboard::keyboardView() { return gKeyboardView; }

CGSize UIKeyboard::size() {
    bool pad = UIDevice::settings().idiom == UIUserInterfaceIdiomPad;
    bool landscape = UIInterfaceOrientationIsLandscape(UIApplication::sharedApplication()->statusBarOrientation());
    if (pad) return landscape ? CGSize{1024, 352} : CGSize{768, 264};
    // In landscape, an iPhone keyboard spans the screen's height: a 320 x 568 screen gives 568 x
    // 162.
    CGFloat longSide = UIDevice::settings().screenSize.height;
    return landscape ? CGSize{longSide, 162} : CGSize{UIDevice::settings().screenSize.width, 216};
}

void UIKeyboard::setHardwareKeyboard(bool attached) { gHardwareKeyboard = attached; }
bool UIKeyboard::hasHardwareKeyboard() { return gHardwareKeyboard; }

CGRect UIKeyboard::frameOnScreen() {
    const auto& s = UIDevice::settings();
    CGSize k = size();
    // With a hardware keyboard, only an input view has height; without one the frame is zero tall
    // at the screen edge.
    if (gHardwareKeyboard) k.height = gInputView ? gInputView->frame().size.height : 0;
    auto o = UIApplication::sharedApplication()->statusBarOrientation();
    switch (o) {
        // Portrait screen coordinates: a landscape keyboard lies along a long side.
        case UIInterfaceOrientationLandscapeLeft:
            return CGRectMake(0, 0, k.height, k.width);
        case UIInterfaceOrientationLandscapeRight:
            // Along the right edge: a 320-wide screen with a 162-high keyboard gives (158, 0, 162,
            // 568).
            return CGRectMake(s.screenSize.width - k.height, 0, k.height, k.width);
        case UIInterfaceOrientationPortraitUpsideDown:
            return CGRectMake(0, 0, k.width, k.height);
        default:
            return CGRectMake(0, s.screenSize.height - k.height, k.width, k.height);
    }
}

bool UIKeyboard::isVisible() { return gVisible; }

std::shared_ptr<UIView> UIKeyboard::inputView() { return gInputView; }

void UIKeyboard::show(std::shared_ptr<UIView> accessory, std::shared_ptr<UIView> input) {
    if (gVisible) {
        // If the keyboard is already up, the views are placed again only when they changed, and no
        // notifications are posted.
        if (accessory != gAccessoryView || input != gInputView) placeViews(std::move(accessory), std::move(input));
        return;
    }
    gVisible = true;
    placeViews(std::move(accessory), std::move(input));
    // Views are placed first, so frameOnScreen reads the new input view's height.
    CGRect on = frameOnScreen(), off = offScreen(on);
    auto info = userInfo(off, on);
    post(UIKeyboardWillChangeFrameNotification, info);
    post(UIKeyboardWillShowNotification, info);
    NSRunLoop::mainRunLoop().scheduleAfter(kAnimationDuration, [info] { post(UIKeyboardDidShowNotification, info); });
}

void UIKeyboard::hide() {
    // While a HandOver lives, the call is dropped, not deferred.
    if (!gVisible || gHandOvers > 0) return;
    gVisible = false;
    // The views are removed before the frame is computed, so frameOnScreen finds no input view
    // here.
    removeViews();
    CGRect on = frameOnScreen(), off = offScreen(on);
    auto info = userInfo(on, off);
    post(UIKeyboardWillChangeFrameNotification, info);
    post(UIKeyboardWillHideNotification, info);
    NSRunLoop::mainRunLoop().scheduleAfter(kAnimationDuration, [info] { post(UIKeyboardDidHideNotification, info); });
}
