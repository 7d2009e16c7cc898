#pragma once
// Screens: the main screen of the device (bounds follow the interface
// orientation, as on iOS 8) and external screens a test connects, each with
// its modes. Connecting and disconnecting post the platform's notifications
// with the screen as object.
#include <memory>
#include <string_view>
#include <vector>

#include "CGGeometry.h"
#include "UIDevice.h"

inline constexpr std::string_view UIScreenDidConnectNotification = "UIScreenDidConnectNotification";
inline constexpr std::string_view UIScreenDidDisconnectNotification = "UIScreenDidDisconnectNotification";
inline constexpr std::string_view UIScreenModeDidChangeNotification = "UIScreenModeDidChangeNotification";

class UIScreenMode {
public:
    UIScreenMode(CGSize size, CGFloat pixelAspectRatio = 1) : _size(size), _ratio(pixelAspectRatio) {}
    CGSize size() const { return _size; }  // pixels
    CGFloat pixelAspectRatio() const { return _ratio; }
    bool operator==(const UIScreenMode&) const = default;

private:
    CGSize _size;
    CGFloat _ratio;
};

enum UIScreenOverscanCompensation : int {
    UIScreenOverscanCompensationScale = 0,
    UIScreenOverscanCompensationInsetBounds = 1,
    UIScreenOverscanCompensationNone = 2,
};

class UIScreen : public std::enable_shared_from_this<UIScreen> {
public:
    static std::shared_ptr<UIScreen> mainScreen();
    // The main screen first, then the connected ones.
    static std::vector<std::shared_ptr<UIScreen>> screens();
    // Tests and the external-display stand-in: a new screen with these modes
    // (the first is current).
    static std::shared_ptr<UIScreen> connectScreen(std::vector<UIScreenMode> modes);
    static void disconnectScreen(const std::shared_ptr<UIScreen>& screen);

    CGRect bounds() const;
    CGRect applicationFrame() const;  // bounds less a visible status bar
    CGRect nativeBounds() const;
    CGFloat scale() const { return _scale; }
    bool respondsToScale() const;
    const std::vector<UIScreenMode>& availableModes() const { return _modes; }
    UIScreenMode currentMode() const;
    void setCurrentMode(const UIScreenMode& mode);
    UIScreenMode preferredMode() const { return _modes.empty() ? UIScreenMode({0, 0}) : _modes.front(); }
    std::shared_ptr<UIScreen> mirroredScreen() const { return _mirrored.lock(); }
    UIScreenOverscanCompensation overscanCompensation() const { return _overscan; }
    void setOverscanCompensation(UIScreenOverscanCompensation o) { _overscan = o; }
    CGFloat brightness() const { return _brightness; }
    void setBrightness(CGFloat b) { _brightness = b; }
    bool isMain() const { return _main; }

    // Internal: the main screen follows the device settings and the interface orientation.
    void applyDeviceSettings();
    void setInterfaceOrientation(UIInterfaceOrientation o) { _orientation = o; }

    UIScreen(bool main, std::vector<UIScreenMode> modes, CGFloat scale);

private:
    bool _main;
    std::vector<UIScreenMode> _modes;
    std::size_t _current = 0;
    CGFloat _scale;
    UIInterfaceOrientation _orientation = UIInterfaceOrientationPortrait;
    std::weak_ptr<UIScreen> _mirrored;
    UIScreenOverscanCompensation _overscan = UIScreenOverscanCompensationScale;
    CGFloat _brightness = 0.5;
};
