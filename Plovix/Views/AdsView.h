#pragma once
// The banner inside the promotion popup: the current network's banner, built
// as the shell's banner is; a click on it is the promotion click.
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "Services/Ads/GADBannerView.h"
#include "Services/Ads/InneractiveAdSDK.h"
#include "Services/Ads/RevMobAds.h"
#include "UIKit/UIView.h"

class AdsView : public UIView, public RevMobAdsDelegate, public GADBannerViewDelegate, public InneractiveAdDelegate {
public:
    explicit AdsView(CGRect frame);
    ~AdsView() override;

    // Builds the banner from the shared manager's network and settings.
    void awakeFromNib() override;
    void setupAdsNetwork(long network, const nlohmann::json& settings);
    void userDidClickOnAds();
    static void centerHorizontallyInSuperView(UIView& view);

    // RevMobAdsDelegate
    void revmobAdDidReceive() override;
    void revmobAdDidFailWithError(const NSError&) override;
    // GADBannerViewDelegate
    void adViewDidReceiveAd(GADBannerView&) override;
    void adViewDidFailToReceiveAdWithError(GADBannerView&, const NSError&) override;
    void adViewWillPresentScreen(GADBannerView&) override;
    void adViewWillLeaveApplication(GADBannerView&) override;
    // InneractiveAdDelegate
    std::shared_ptr<UIViewController> viewControllerForPresentingModalView() override;
    void InneractiveAdLoaded(IaAdView& adView) override;
    void InneractiveDefaultAdLoaded(IaAdView& adView) override;
    void InneractiveAdWillResize(IaAdView& adView, CGRect) override;
    void InneractiveAdDidResize(IaAdView& adView, CGRect) override;
    void InneractiveAdDidExpand(IaAdView& adView, CGRect) override;
    void InneractiveAdAppShouldResume(IaAdView& adView) override;
    void InneractiveAdClicked(IaAdView&) override;
};
