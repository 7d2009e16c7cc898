#pragma once
// The delegate of one "inneractive" full-screen request: shows the
// interstitial once it has loaded and reports the outcome to its request's
// caller; after a turbo-mode ad the banner is rebuilt when the user comes back.
#include <memory>

#include "Managers/AdsManager.h"
#include "Services/Ads/InneractiveAdSDK.h"

class InneractiveDelegate : public FullScreenAdRequest, public InneractiveAdDelegate {
public:
    using FullScreenAdRequest::FullScreenAdRequest;

    const std::shared_ptr<IaAdView>& adView() const { return _adView; }
    void setAdView(std::shared_ptr<IaAdView> view) { _adView = std::move(view); }
    void cancelAd() override;

    std::shared_ptr<UIViewController> viewControllerForPresentingModalView() override;
    void InneractiveAdLoaded(IaAdView& adView) override;
    void InneractiveDefaultAdLoaded(IaAdView& adView) override;
    void InneractiveAdFailedWithError(const NSError& error, IaAdView& adView) override;
    void InneractiveInterstitialAdDidShow(IaAdView& adView) override;
    void InneractiveInterstitialAdDismissed(IaAdView& adView) override;
    void InneractiveAdClicked(IaAdView& adView) override;
    void InneractiveAdAppShouldResume(IaAdView& adView) override;

private:
    std::shared_ptr<IaAdView> _adView;
    bool _clicked = false;
};
