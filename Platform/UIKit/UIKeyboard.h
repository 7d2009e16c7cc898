#pragma once
// The on-screen keyboard: text fields show and hide it when they become and
// resign first responder (tests may too). It posts the will/did show and hide
// notifications with the begin and end frames in screen coordinates of the
// portrait screen (a landscape keyboard is tall and narrow there, as on the
// system the application was written for), the duration and the curve.
// While it is up, the keyboard is drawn over the bottom of the key window with
// the first responder's input accessory view docked on its top edge. With a
// hardware keyboard (the desktop program types with the desktop's own), the
// keys are not drawn, as on a device with a keyboard attached: an input view
// (a picker) still rises, the accessory docks on it or on the window's bottom,
// and the frames told are those of what shows.
#include <memory>
#include <string_view>

#include "CGGeometry.h"

class UIView;

inline constexpr std::string_view UIKeyboardWillShowNotification = "UIKeyboardWillShowNotification";
inline constexpr std::string_view UIKeyboardDidShowNotification = "UIKeyboardDidShowNotification";
inline constexpr std::string_view UIKeyboardWillHideNotification = "UIKeyboardWillHideNotification";
inline constexpr std::string_view UIKeyboardDidHideNotification = "UIKeyboardDidHideNotification";
inline constexpr std::string_view UIKeyboardWillChangeFrameNotification = "UIKeyboardWillChangeFrameNotification";
inline constexpr const char* UIKeyboardFrameBeginUserInfoKey = "UIKeyboardFrameBeginUserInfoKey";
inline constexpr const char* UIKeyboardFrameEndUserInfoKey = "UIKeyboardFrameEndUserInfoKey";
inline constexpr const char* UIKeyboardAnimationDurationUserInfoKey = "UIKeyboardAnimationDurationUserInfoKey";
inline constexpr const char* UIKeyboardAnimationCurveUserInfoKey = "UIKeyboardAnimationCurveUserInfoKey";

class UIKeyboard {
public:
    static constexpr double kAnimationDuration = 0.25;
    // The keyboard's size in the current orientation: iPhone 320 x 216
    // (landscape 568 x 162), iPad 768 x 264 (landscape 1024 x 352).
    static CGSize size();
    // The on-screen frame in portrait screen coordinates: the keys', or with
    // a hardware keyboard the input view's (nothing tall without one).
    static CGRect frameOnScreen();
    // Off by default and after a reset.
    static void setHardwareKeyboard(bool attached);
    static bool hasHardwareKeyboard();
    static bool isVisible();
    // Shows the keyboard, or changes the accessory of the keyboard already up.
    // An input view (a picker) shows in place of the keys.
    static void show(std::shared_ptr<UIView> accessory = nullptr, std::shared_ptr<UIView> inputView = nullptr);
    static void hide();
    static std::shared_ptr<UIView> accessoryView();
    // The first responder's input view while it stands in for the keys.
    static std::shared_ptr<UIView> inputView();
    // The keyboard's own view in the key window while it is up (never with
    // a hardware keyboard).
    static std::shared_ptr<UIView> keyboardView();

    // While a handover lives, focus passes between text fields and a field
    // giving it up leaves the keyboard up.
    class HandOver {
    public:
        HandOver();
        ~HandOver();
        HandOver(const HandOver&) = delete;
        HandOver& operator=(const HandOver&) = delete;
    };
};
