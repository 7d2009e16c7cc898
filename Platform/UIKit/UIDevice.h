#pragma once
// The device the program runs as: idiom, model, OS version, screen size and
// scale, orientation. These are settings of the platform: the program takes
// them from --device and --orientation, tests switch them with configure().
// iPhone (the default): a 320 x 568 point screen at scale 2; iPad: 768 x 1024
// at scale 2 (sizes in portrait).
#include <memory>
#include <optional>
#include <string>

#include "CGGeometry.h"

enum UIUserInterfaceIdiom : int {
    UIUserInterfaceIdiomUnspecified = -1,
    UIUserInterfaceIdiomPhone = 0,
    UIUserInterfaceIdiomPad = 1,
};

enum UIDeviceOrientation : int {
    UIDeviceOrientationUnknown = 0,
    UIDeviceOrientationPortrait = 1,
    UIDeviceOrientationPortraitUpsideDown = 2,
    UIDeviceOrientationLandscapeLeft = 3,
    UIDeviceOrientationLandscapeRight = 4,
    UIDeviceOrientationFaceUp = 5,
    UIDeviceOrientationFaceDown = 6,
};

enum UIInterfaceOrientation : int {
    UIInterfaceOrientationUnknown = 0,
    UIInterfaceOrientationPortrait = 1,
    UIInterfaceOrientationPortraitUpsideDown = 2,
    UIInterfaceOrientationLandscapeLeft = 4,
    UIInterfaceOrientationLandscapeRight = 3,
};

enum UIInterfaceOrientationMask : unsigned {
    UIInterfaceOrientationMaskPortrait = 1 << 1,
    UIInterfaceOrientationMaskLandscapeLeft = 1 << 4,
    UIInterfaceOrientationMaskLandscapeRight = 1 << 3,
    UIInterfaceOrientationMaskPortraitUpsideDown = 1 << 2,
    UIInterfaceOrientationMaskLandscape = (1 << 4) | (1 << 3),
    UIInterfaceOrientationMaskAll = (1 << 1) | (1 << 2) | (1 << 3) | (1 << 4),
    UIInterfaceOrientationMaskAllButUpsideDown = (1 << 1) | (1 << 3) | (1 << 4),
};

inline bool UIInterfaceOrientationIsPortrait(UIInterfaceOrientation o) {
    return o == UIInterfaceOrientationPortrait || o == UIInterfaceOrientationPortraitUpsideDown;
}
inline bool UIInterfaceOrientationIsLandscape(UIInterfaceOrientation o) {
    return o == UIInterfaceOrientationLandscapeLeft || o == UIInterfaceOrientationLandscapeRight;
}
inline bool UIDeviceOrientationIsLandscape(UIDeviceOrientation o) {
    return o == UIDeviceOrientationLandscapeLeft || o == UIDeviceOrientationLandscapeRight;
}
inline unsigned UIInterfaceOrientationMaskFor(UIInterfaceOrientation o) { return 1u << static_cast<unsigned>(o); }
// The interface orientation that keeps the picture upright on a device held
// so (its landscape sides are mirrored); nothing for face up, face down, unknown.
std::optional<UIInterfaceOrientation> UIInterfaceOrientationForDevice(UIDeviceOrientation o);
// The device turned a quarter to the left (counter-clockwise) or to the right,
// as a simulator's rotate keys turn it; from face up or down it starts at portrait.
UIDeviceOrientation UIDeviceOrientationTurned(UIDeviceOrientation o, bool clockwise);

inline constexpr std::string_view UIDeviceOrientationDidChangeNotification = "UIDeviceOrientationDidChangeNotification";

struct UIDeviceSettings {
    UIUserInterfaceIdiom idiom = UIUserInterfaceIdiomPhone;
    std::string model = "iPhone";
    std::string name = "Plovix iPhone";
    std::string systemName = "iPhone OS";
    std::string systemVersion = "7.1";
    CGSize screenSize{320, 568};  // points, portrait
    CGFloat scale = 2;
    UIDeviceOrientation orientation = UIDeviceOrientationPortrait;
    // Whether the device answers userInterfaceIdiom and the screen answers
    // scale (old systems did not).
    bool answersUserInterfaceIdiom = true;
    bool screenAnswersScale = true;

    static UIDeviceSettings iPhone();
    static UIDeviceSettings iPad();
    // "iphone" or "ipad", and "portrait" or "landscape" (empty: portrait).
    // Nothing, with a message, for anything else.
    static std::optional<UIDeviceSettings> fromOptions(const std::string& device, const std::string& orientation,
                                                       std::string& error);
};

class UIDevice : public std::enable_shared_from_this<UIDevice> {
public:
    static std::shared_ptr<UIDevice> currentDevice();
    // Replaces every setting; the main screen and the interface orientation follow.
    static void configure(const UIDeviceSettings& settings);
    static const UIDeviceSettings& settings();

    UIUserInterfaceIdiom userInterfaceIdiom() const;
    bool respondsToUserInterfaceIdiom() const;
    std::string model() const;
    std::string localizedModel() const { return model(); }
    std::string name() const;
    std::string systemName() const;
    std::string systemVersion() const;
    UIDeviceOrientation orientation() const;
    // Turns the device: posts UIDeviceOrientationDidChangeNotification and lets
    // the application rotate its interface.
    void setOrientation(UIDeviceOrientation orientation);
    void beginGeneratingDeviceOrientationNotifications() {}
    void endGeneratingDeviceOrientationNotifications() {}
    bool isGeneratingDeviceOrientationNotifications() const { return true; }
    // One random identifier per run.
    std::string identifierForVendor() const;
};
