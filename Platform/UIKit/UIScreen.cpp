/*
 * Holds the main screen, which is made on first use and sized from the device settings, and a list
 * of connected external screens, both guarded by one recursive mutex that the global state reset
 * also takes. The main screen's bounds are the device's point size, swapped for landscape. An
 * external screen's bounds divide its current mode's pixel size by its scale. Connect and
 * disconnect notifications are posted after the lock is released.
 */
#include "UIScreen.h"

#include <algorithm>
#include <mutex>

#include "Foundation/NSNotificationCenter.h"
#include "Foundation/Singleton.h"
#include "UIApplication.h"

namespace {
std::recursive_mutex gUIScreenMutex;
std::shared_ptr<UIScreen> gMain;
std::vector<std::shared_ptr<UIScreen>> gExternal;

const GlobalStateReset kUIScreenReset(ResetStage::State, [] {
    std::lock_guard lock(gUIScreenMutex);
    gMain.reset();
    gExternal.clear();
});
}  // namespace

UIScreen::UIScreen(bool main, std::vector<UIScreenMode> modes, CGFloat scale)
    : _main(main), _modes(std::move(modes)), _scale(scale) {}

std::shared_ptr<UIScreen> UIScreen::mainScreen() {
    std::lock_guard lock(gUIScreenMutex);
    if (!gMain) {
        gMain = std::make_shared<UIScreen>(true, std::vector<UIScreenMode>{}, 1);
        gMain->applyDeviceSettings();
    }
    return gMain;
}

std::vector<std::shared_ptr<UIScreen>> UIScreen::screens() {
    // mainScreen is called before the lock is taken, which keeps the main screen at index 0.
    std::vector<std::shared_ptr<UIScreen>> all{mainScreen()};
    std::lock_guard lock(gUIScreenMutex);
    all.insert(all.end(), gExternal.begin(), gExternal.end());
    return all;
}

std::shared_ptr<UIScreen> UIScreen::connectScreen(std::vector<UIScreenMode> modes) {
    auto main = mainScreen();
    auto s = std::make_shared<UIScreen>(false, std::move(modes), 1);
    // Each external screen records the main screen as its mirror, held weakly.
    s->_mirrored = main;
    {
        std::lock_guard lock(gUIScreenMutex);
        gExternal.push_back(s);
    }
    NSNotificationCenter::defaultCenter().postNotificationName(std::string(UIScreenDidConnectNotification), s.get());
    return s;
}

void UIScreen::disconnectScreen(const std::shared_ptr<UIScreen>& screen) {
    {
        std::lock_guard lock(gUIScreenMutex);
        auto it = std::find(gExternal.begin(), gExternal.end(), screen);
        // An unknown or already disconnected screen returns without posting a notification.
        if (it == gExternal.end()) return;
        gExternal.erase(it);
    }
    NSNotificationCenter::defaultCenter().postNotificationName(std::string(UIScreenDidDisconnectNotification),
                                                               screen.get());
}

void UIScreen::applyDeviceSettings() {
    if (!_main) return;
    const auto& s = UIDevice::settings();
    _scale = s.scale;
    // There is one mode, in pixels: a 320×480 point screen at scale 2 becomes a 640×960 mode.
    _modes = {UIScreenMode({s.screenSize.width * s.scale, s.screenSize.height * s.scale})};
    _current = 0;
}

bool UIScreen::respondsToScale() const { return !_main || UIDevice::settings().screenAnswersScale; }

CGRect UIScreen::bounds() const {
    if (_main) {
        CGSize s = UIDevice::settings().screenSize;
        if (UIInterfaceOrientationIsLandscape(_orientation)) std::swap(s.width, s.height);
        return CGRectMake(0, 0, s.width, s.height);
    }
    auto m = currentMode();
    return CGRectMake(0, 0, m.size().width / _scale, m.size().height / _scale);
}

CGRect UIScreen::applicationFrame() const {
    CGRect b = bounds();
    if (_main && !UIApplication::sharedApplication()->isStatusBarHidden()) {
        // A visible status bar takes 20 points off the top, and only on the main screen.
        b.origin.y += 20;
        b.size.height -= 20;
    }
    return b;
}

CGRect UIScreen::nativeBounds() const {
    auto m = currentMode();
    return CGRectMake(0, 0, m.size().width, m.size().height);
}

// With no modes this yields a 0×0 mode instead of indexing an empty vector.
UIScreenMode UIScreen::currentMode() const { return _modes.empty() ? UIScreenMode({0, 0}) : _modes[_current]; }

void UIScreen::setCurrentMode(const UIScreenMode& mode) {
    auto it = std::find(_modes.begin(), _modes.end(), mode);
    // A mode not in the list is ignored and posts nothing.
    if (it == _modes.end()) return;
    _current = static_cast<std::size_t>(it - _modes.begin());
    NSNotificationCenter::defaultCenter().postNotificationName(std::string(UIScreenModeDidChangeNotification), this);
}
