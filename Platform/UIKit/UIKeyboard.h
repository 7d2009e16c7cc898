#pragma once
// The on-screen keyboard: text fields show and hide it when they become and
// resign first responder (tests may too). It posts the will/did show and hide
// notifications with the begin and end frames in screen coordinates of the
// portrait screen (a landscape keyboard is tall and narrow there, as on the
// system the application was written for), the duration and the curve.
#include <string_view>

#include "CGGeometry.h"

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
    // The on-screen frame in portrait screen coordinates.
    static CGRect frameOnScreen();
    static bool isVisible();
    static void show();
    static void hide();
};
