/*
 * Forwards the inneractive SDK's callbacks to the FullScreenAdRequest outcome methods. A loaded ad
 * is shown at once, and failure, showing and clicks are reported. Closing is reported on dismissal
 * or, after a click, when the app resumes.
 */
#include "External/AdsSDKs/InneractiveDelegate.h"

#include "Helpers/PresentingScreen.h"

// The delegate is cleared before userClosed(), so this object is detached from the view it closes.
void InneractiveDelegate::cancelAd() {
    if (!_adView) return;
    _adView->setDelegate({});
    _adView->userClosed();
}

std::shared_ptr<UIViewController> InneractiveDelegate::viewControllerForPresentingModalView() {
    return presentingScreen();
}

// A load that arrives after the request has finished, or once the view is gone, is dropped.
void InneractiveDelegate::InneractiveAdLoaded(IaAdView&) {
    if (finished() || !_adView) return;
    InneractiveAdSDK::sharedInstance().showInterstitialAd(_adView);
}

void InneractiveDelegate::InneractiveDefaultAdLoaded(IaAdView& adView) { InneractiveAdLoaded(adView); }

void InneractiveDelegate::InneractiveAdFailedWithError(const NSError&, IaAdView&) { adFailed(); }

void InneractiveDelegate::InneractiveInterstitialAdDidShow(IaAdView&) { adShown(); }

void InneractiveDelegate::InneractiveInterstitialAdDismissed(IaAdView&) {
    // A click leaves the screen too; the request waits for the user's return.
    if (!_clicked) adClosed();
}

void InneractiveDelegate::InneractiveAdClicked(IaAdView&) {
    _clicked = true;
    adClicked();
}

void InneractiveDelegate::InneractiveAdAppShouldResume(IaAdView&) {
    adClosed();
    // With turbo mode on completion, the current network is set up again as the active one.
    if (enableTurboModeOnCompletion()) {
        auto ads = AdsManager::shared();
        ads->setupActiveAdsNetwork(ads->currentAdsNetwork());
    }
}
