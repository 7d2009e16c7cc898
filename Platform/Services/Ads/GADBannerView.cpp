/*
 * A banner view that fetches one creative per request through AdServer under the AdMob network
 * name. It shows the creative as a button filling its bounds and reports load, failure and click
 * to its delegate. It must be owned by a shared_ptr, since loading and clicking both call
 * shared_from_this.
 */
#include "Services/Ads/GADBannerView.h"

#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"

GADBannerView::GADBannerView(GADAdSize size)
    : UIView(CGRectMake(0, 0, size.size.width, size.size.height)), _adSize(size) {
    setBackgroundColor(UIColor::clearColor());
}

void GADBannerView::loadRequest(std::shared_ptr<GADRequest> request) {
    _request = std::move(request);
    // The weak reference lets a banner released before the answer arrives ignore that answer.
    std::weak_ptr<GADBannerView> weak = std::static_pointer_cast<GADBannerView>(shared_from_this());
    AdServer::loadCreative(kAdMobNetworkName, _adUnitID, AdFormat::Banner, _adSize.size,
                           [weak](std::optional<AdCreative> creative, std::optional<NSError> error) {
                               auto self = std::static_pointer_cast<GADBannerView>(weak.lock());
                               if (!self) return;
                               // A missing creative is taken to come with an error, which every
                               // AdServer failure path supplies.
                               creative ? self->didLoad(*creative) : self->didFail(*error);
                           });
}

void GADBannerView::didLoad(const AdCreative& creative) {
    while (!subviews().empty()) subviews().back()->removeFromSuperview();
    std::weak_ptr<GADBannerView> weak = std::static_pointer_cast<GADBannerView>(shared_from_this());
    addSubview(AdServer::creativeButton(creative, bounds(), [weak] {
        if (auto self = std::static_pointer_cast<GADBannerView>(weak.lock())) self->userClicked();
    }));
    if (auto d = delegate()) d->adViewDidReceiveAd(*this);
}

void GADBannerView::didFail(const NSError& error) {
    if (auto d = delegate()) d->adViewDidFailToReceiveAdWithError(*this, error);
}

void GADBannerView::userClicked() {
    if (auto d = delegate()) d->adViewWillLeaveApplication(*this);
}
