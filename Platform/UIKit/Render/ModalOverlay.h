#pragma once
// Alerts and action sheets are objects, not views: on screen they are drawn
// over the key window by this overlay, which also turns a click on one of
// their buttons into a tap of that button. The topmost one is the last alert
// shown, else the last action sheet.
#include <optional>
#include <vector>

#include "UIKit/CGGeometry.h"
#include "UIKit/CGImage.h"

class UIView;

class ModalOverlay {
public:
    struct Layout {
        CGRect panel;                       // the alert's box, or the sheet's buttons
        std::optional<CGRect> cancelPanel;  // a sheet's separate cancel box
        std::vector<CGRect> buttons;        // by button index
    };

    // Where the topmost alert or sheet and its buttons lie on a screen of that size.
    static std::optional<Layout> layout(CGSize screen);
    // Draws the dimming and the topmost alert or sheet over a bitmap in
    // cairo's ARGB32 layout whose user space is the screen at `scale`.
    static void drawInto(unsigned char* data, int width, int height, int stride, CGFloat scale, CGSize screen);
    // A click while an alert or sheet is up: taps the button under p, if any.
    // True when the overlay took the click (the window must not see it).
    static bool click(CGPoint p, CGSize screen);

    // What the screen shows: the window over the screen's size, with the
    // topmost alert or sheet on it, as an RGBA image at scale.
    static CGImageRef renderScreen(UIView& window, CGSize screen, CGFloat scale);
};
