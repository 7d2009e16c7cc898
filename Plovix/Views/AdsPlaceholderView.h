#pragma once
// The holder of a bottom banner in the shell. Touches pass through it while
// it is empty and reach the banner while it holds one.
#include "UIKit/UIDevice.h"
#include "UIKit/UIView.h"

class UIScrollView;

class AdsPlaceholderView : public UIView {
public:
    explicit AdsPlaceholderView(CGRect frame);

    // The height the banners take at the bottom of the shell on this device.
    static CGFloat bannerAreaHeight();

    // Clears each banner's delegate, then removes every subview.
    void clenup();
    // Keeps the first banner centred after the "inneractive" client rotated it.
    void rotateToOrientation(UIInterfaceOrientation orientation);

    void didAddSubview(UIView* subview) override;
    void willRemoveSubview(UIView* subview) override;
};

// A scroll view that reaches the bottom of the shell gets a bottom inset of
// the banner area, so that its last rows scroll clear of the banner.
void clearBannerArea(UIScrollView& scrollView);

// Clears the delegate of a banner view of any of the three ad clients.
void clearAdViewDelegate(UIView& view);
