/*
 * Builds the AdMob banner sized for the device (leaderboard on a pad, standard banner otherwise),
 * adds it to the given view, and sets its unit, delegate and any root controller before loading
 * one targeted request.
 */
#include "External/AdsSDKs/AdMobBanner.h"

#include "Managers/AdvTargetingManager.h"
#include "UIKit/UIView.h"
#include "UIKit/UIViewController.h"

void loadAdMobBanner(UIView& into, bool pad, const std::optional<std::string>& unitID,
                     const std::shared_ptr<GADBannerViewDelegate>& delegate, std::shared_ptr<UIViewController> root) {
    auto banner = std::make_shared<GADBannerView>(pad ? kGADAdSizeLeaderboard : kGADAdSizeBanner);
    into.addSubview(banner);
    banner->setAdUnitID(unitID);
    banner->setDelegate(delegate);
    if (root) banner->setRootViewController(std::move(root));
    auto request = GADRequest::request();
    // The targeting manager fills in the request before it is sent.
    AdvTargetingManager::shared()->configAdmobRequest(*request);
    banner->loadRequest(request);
}
