#include "UIKeyboard.h"

#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/Singleton.h"
#include "UIApplication.h"
#include "UIDevice.h"

namespace {
bool gVisible = false;
const GlobalStateReset kUIKeyboardReset(ResetStage::State, [] { gVisible = false; });

nlohmann::json userInfo(CGRect begin, CGRect end) {
    return {{UIKeyboardFrameBeginUserInfoKey, NSValueWithCGRect(begin)},
            {UIKeyboardFrameEndUserInfoKey, NSValueWithCGRect(end)},
            {UIKeyboardAnimationDurationUserInfoKey, UIKeyboard::kAnimationDuration},
            {UIKeyboardAnimationCurveUserInfoKey, 7}};
}

CGRect offScreen(CGRect on) {
    const auto& s = UIDevice::settings();
    auto o = UIApplication::sharedApplication()->statusBarOrientation();
    CGRect r = on;
    switch (o) {
        case UIInterfaceOrientationLandscapeLeft:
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
}  // namespace

CGSize UIKeyboard::size() {
    bool pad = UIDevice::settings().idiom == UIUserInterfaceIdiomPad;
    bool landscape = UIInterfaceOrientationIsLandscape(UIApplication::sharedApplication()->statusBarOrientation());
    if (pad) return landscape ? CGSize{1024, 352} : CGSize{768, 264};
    CGFloat longSide = UIDevice::settings().screenSize.height;
    return landscape ? CGSize{longSide, 162} : CGSize{UIDevice::settings().screenSize.width, 216};
}

CGRect UIKeyboard::frameOnScreen() {
    const auto& s = UIDevice::settings();
    CGSize k = size();
    auto o = UIApplication::sharedApplication()->statusBarOrientation();
    switch (o) {
        // Portrait screen coordinates: a landscape keyboard lies along a long side.
        case UIInterfaceOrientationLandscapeLeft:
            return CGRectMake(0, 0, k.height, k.width);
        case UIInterfaceOrientationLandscapeRight:
            return CGRectMake(s.screenSize.width - k.height, 0, k.height, k.width);
        case UIInterfaceOrientationPortraitUpsideDown:
            return CGRectMake(0, 0, k.width, k.height);
        default:
            return CGRectMake(0, s.screenSize.height - k.height, k.width, k.height);
    }
}

bool UIKeyboard::isVisible() { return gVisible; }

void UIKeyboard::show() {
    if (gVisible) return;
    gVisible = true;
    CGRect on = frameOnScreen(), off = offScreen(on);
    auto info = userInfo(off, on);
    post(UIKeyboardWillChangeFrameNotification, info);
    post(UIKeyboardWillShowNotification, info);
    NSRunLoop::mainRunLoop().scheduleAfter(kAnimationDuration, [info] { post(UIKeyboardDidShowNotification, info); });
}

void UIKeyboard::hide() {
    if (!gVisible) return;
    gVisible = false;
    CGRect on = frameOnScreen(), off = offScreen(on);
    auto info = userInfo(on, off);
    post(UIKeyboardWillChangeFrameNotification, info);
    post(UIKeyboardWillHideNotification, info);
    NSRunLoop::mainRunLoop().scheduleAfter(kAnimationDuration, [info] { post(UIKeyboardDidHideNotification, info); });
}
