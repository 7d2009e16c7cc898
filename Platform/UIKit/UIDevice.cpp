/*
 * Holds the device settings as one process-wide value behind a mutex and answers every UIDevice
 * accessor from it, so all instances agree. configure replaces the whole value and then pushes it
 * to the main screen and to the application's interface orientation. setOrientation changes only
 * the orientation, posts a notification and lets the application rotate. A settings-stage global
 * reset restores the defaults but keeps the shared UIDevice object.
 */
#include "UIDevice.h"

#include <mutex>
#include <random>

#include <fmt/format.h>

#include "Foundation/NSNotificationCenter.h"
#include "Foundation/Singleton.h"
#include "UIApplication.h"
#include "UIScreen.h"

namespace {
// Guards gSettings and the lazy creation of gDevice.
std::mutex gUIDeviceMutex;
UIDeviceSettings gSettings;
std::shared_ptr<UIDevice> gDevice;

// The device outlasts a restart of the application.
const GlobalStateReset kUIDeviceReset(ResetStage::Settings, [] {
    // Restores the default settings; gDevice is left alone.
    std::lock_guard lock(gUIDeviceMutex);
    gSettings = UIDeviceSettings();
});
}  // namespace

UIDeviceSettings UIDeviceSettings::iPhone() { return UIDeviceSettings(); }

UIDeviceSettings UIDeviceSettings::iPad() {
    // Starts from the defaults and overrides the idiom, model, name, screen size and scale; the
    // system name and version stay.
    UIDeviceSettings s;
    s.idiom = UIUserInterfaceIdiomPad;
    s.model = "iPad";
    s.name = "Plovix iPad";
    s.screenSize = {768, 1024};
    s.scale = 2;
    return s;
}

std::optional<UIDeviceSettings> UIDeviceSettings::fromOptions(const std::string& device, const std::string& orientation,
                                                              std::string& error) {
    UIDeviceSettings s;
    // On the first unknown value, error is set and nothing is returned. On success, error is left
    // untouched.
    if (device.empty() || device == "iphone")
        s = iPhone();
    else if (device == "ipad")
        s = iPad();
    else {
        error = "unknown device \"" + device + "\" (iphone or ipad)";
        return std::nullopt;
    }
    if (orientation.empty() || orientation == "portrait")
        s.orientation = UIDeviceOrientationPortrait;
    else if (orientation == "landscape")
        s.orientation = UIDeviceOrientationLandscapeLeft;
    else {
        error = "unknown orientation \"" + orientation + "\" (portrait or landscape)";
        return std::nullopt;
    }
    return s;
}

std::shared_ptr<UIDevice> UIDevice::currentDevice() {
    std::lock_guard lock(gUIDeviceMutex);
    // Created on first use under the lock; every caller shares this one instance.
    if (!gDevice) gDevice = std::make_shared<UIDevice>();
    return gDevice;
}

void UIDevice::configure(const UIDeviceSettings& settings) {
    {
        std::lock_guard lock(gUIDeviceMutex);
        gSettings = settings;
    }
    UIScreen::mainScreen()->applyDeviceSettings();
    // Face up, face down and unknown fall back to portrait. Landscape goes through the mapping,
    // for example LandscapeLeft becomes LandscapeRight.
    UIInterfaceOrientation o = UIDeviceOrientationIsLandscape(settings.orientation)
                                   ? *UIInterfaceOrientationForDevice(settings.orientation)
                                   : UIInterfaceOrientationPortrait;
    UIApplication::sharedApplication()->setInterfaceOrientationWithoutRotation(o);
}

std::optional<UIInterfaceOrientation> UIInterfaceOrientationForDevice(UIDeviceOrientation o) {
    // The portrait orientations map straight across, and the two landscape sides are swapped.
    switch (o) {
        case UIDeviceOrientationPortrait:
            return UIInterfaceOrientationPortrait;
        case UIDeviceOrientationPortraitUpsideDown:
            return UIInterfaceOrientationPortraitUpsideDown;
        case UIDeviceOrientationLandscapeLeft:
            return UIInterfaceOrientationLandscapeRight;
        case UIDeviceOrientationLandscapeRight:
            return UIInterfaceOrientationLandscapeLeft;
        default:
            return std::nullopt;
    }
}

UIDeviceOrientation UIDeviceOrientationTurned(UIDeviceOrientation o, bool clockwise) {
    // Counter-clockwise order: the home button goes from the bottom to the right, the top, the left.
    static constexpr UIDeviceOrientation kLeftTurns[] = {UIDeviceOrientationPortrait, UIDeviceOrientationLandscapeLeft,
                                                         UIDeviceOrientationPortraitUpsideDown,
                                                         UIDeviceOrientationLandscapeRight};
    // An orientation not in the table (face up, face down or unknown) leaves at 0, so the turn
    // starts from portrait.
    int at = 0;
    for (int i = 0; i < 4; ++i)
        if (kLeftTurns[i] == o) at = i;
    // Adding 1 steps counter-clockwise and adding 3 steps back one place. From Portrait (0),
    // clockwise gives index 3, LandscapeRight; counter-clockwise gives index 1, LandscapeLeft.
    return kLeftTurns[(at + (clockwise ? 3 : 1)) % 4];
}

const UIDeviceSettings& UIDevice::settings() {
    std::lock_guard lock(gUIDeviceMutex);
    // Returns a reference into the shared value, so later configure or setOrientation calls show
    // through it.
    return gSettings;
}

UIUserInterfaceIdiom UIDevice::userInterfaceIdiom() const { return settings().idiom; }
bool UIDevice::respondsToUserInterfaceIdiom() const { return settings().answersUserInterfaceIdiom; }
std::string UIDevice::model() const { return settings().model; }
std::string UIDevice::name() const { return settings().name; }
std::string UIDevice::systemName() const { return settings().systemName; }
std::string UIDevice::systemVersion() const { return settings().systemVersion; }
UIDeviceOrientation UIDevice::orientation() const { return settings().orientation; }

void UIDevice::setOrientation(UIDeviceOrientation orientation) {
    {
        std::lock_guard lock(gUIDeviceMutex);
        // Nothing is posted when the orientation is unchanged. The notification and the rotation
        // both run after the lock is released, notification first.
        if (gSettings.orientation == orientation) return;
        gSettings.orientation = orientation;
    }
    NSNotificationCenter::defaultCenter().postNotificationName(std::string(UIDeviceOrientationDidChangeNotification),
                                                               this);
    UIApplication::sharedApplication()->deviceOrientationDidChange(orientation);
}

std::string UIDevice::identifierForVendor() const {
    // Built once per process on the first call. The fixed 4 and the high bits forced to 10 in the
    // fourth group follow the UUID version-4 layout.
    static const std::string id = [] {
        std::random_device rd;
        std::uniform_int_distribution<unsigned> d(0, 0xFFFF);
        return fmt::format("{:04X}{:04X}-{:04X}-4{:03X}-{:04X}-{:04X}{:04X}{:04X}", d(rd), d(rd), d(rd), d(rd) & 0xFFF,
                           (d(rd) & 0x3FFF) | 0x8000, d(rd), d(rd), d(rd));
    }();
    return id;
}
