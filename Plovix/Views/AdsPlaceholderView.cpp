/*
 * Implements the banner holder and two helpers used around it. One helper detaches the delegate
 * from a banner view of any of the three ad clients; the other gives a scroll view a bottom inset
 * of the banner height. The holder turns touch handling on when a subview is added and off when
 * its last subview is about to leave. Cleanup clears delegates before removing views, so a banner
 * cannot call back into its owner after it is gone.
 */
#include "Views/AdsPlaceholderView.h"

#include "Categories/UIDevice+Additions.h"
#include "Managers/AdsManager.h"
#include "Services/Ads/GADBannerView.h"
#include "Services/Ads/InneractiveAdSDK.h"
#include "Services/Ads/RevMobAds.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIScrollView.h"

void clearAdViewDelegate(UIView& view) {
    if (auto* revmob = dynamic_cast<RevMobBannerView*>(&view)) revmob->setDelegate({});
    if (auto* admob = dynamic_cast<GADBannerView*>(&view)) admob->setDelegate({});
    if (auto* inneractive = dynamic_cast<IaAdView*>(&view)) inneractive->setDelegate({});
}

void clearBannerArea(UIScrollView& scrollView) {
    const CGFloat height = AdsPlaceholderView::bannerAreaHeight();
    UIEdgeInsets inset = scrollView.contentInset(), indicators = scrollView.scrollIndicatorInsets();
    inset.bottom = height;
    indicators.bottom = height;
    scrollView.setContentInset(inset);
    scrollView.setScrollIndicatorInsets(indicators);
}

// 90 points on iPad and 50 elsewhere, the heights of the 728x90 and 320x50 banners AdsView builds.
CGFloat AdsPlaceholderView::bannerAreaHeight() { return isIPad() ? 90 : 50; }

AdsPlaceholderView::AdsPlaceholderView(CGRect frame) : UIView(frame) {
    setClipsToBounds(false);
    setBackgroundColor(UIColor::clearColor());
    setAutoresizesSubviews(false);
    setUserInteractionEnabled(false);
}

void AdsPlaceholderView::clenup() {
    // `auto` copies the subview list, so removing views below does not change the list being
    // walked.
    auto views = subviews();
    for (const auto& view : views) clearAdViewDelegate(*view);
    for (const auto& view : views) view->removeFromSuperview();
}

void AdsPlaceholderView::rotateToOrientation(UIInterfaceOrientation orientation) {
    if (subviews().empty()) return;
    auto first = subviews().front();
    if (auto ad = std::dynamic_pointer_cast<IaAdView>(first))
        InneractiveAdSDK::sharedInstance().rotateAdView(*ad, orientation);
    AdsManager::centerHorizontallyInSuperView(*first);
}

void AdsPlaceholderView::didAddSubview(UIView*) { setUserInteractionEnabled(true); }

// This runs while the leaving view is still counted, so a count of 1 means the holder is about to
// be empty. With 2 subviews, interaction stays on.
void AdsPlaceholderView::willRemoveSubview(UIView*) { setUserInteractionEnabled(subviews().size() != 1); }
