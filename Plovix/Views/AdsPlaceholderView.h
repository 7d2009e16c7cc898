#pragma once
// The holder of a bottom banner in the shell. Touches pass through it while
// it is empty and reach the banner while it holds one.
#include "UIKit/UIDevice.h"
#include "UIKit/UIView.h"

class AdsPlaceholderView : public UIView {
public:
    explicit AdsPlaceholderView(CGRect frame);

    // Clears each banner's delegate, then removes every subview.
    void clenup();
    // Keeps the first banner centred after the "inneractive" client rotated it.
    void rotateToOrientation(UIInterfaceOrientation orientation);

    void didAddSubview(UIView* subview) override;
    void willRemoveSubview(UIView* subview) override;
};

// Clears the delegate of a banner view of any of the three ad clients.
void clearAdViewDelegate(UIView& view);
