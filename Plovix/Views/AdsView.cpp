/*
 * Builds one banner of the current ad network inside the view and answers the delegate calls of
 * the three ad clients. setupAdsNetwork picks the client by network number. RevMob and Inneractive
 * banners are created and added here, AdMob goes through loadAdMobBanner, and an unknown number
 * leaves the view empty. Loads and failures are only logged. Clicks and ad screens from any client
 * report a promotion click to the shared ads manager. Inneractive's load, resize, expand and
 * resume calls each re-centre the banner.
 */
#include "Views/AdsView.h"

#include "Categories/UIDevice+Additions.h"
#include "External/AdsSDKs/AdMobBanner.h"
#include "Helpers/PresentingScreen.h"
#include "Managers/AdsManager.h"
#include "Managers/AdvTargetingManager.h"
#include "Views/AdsPlaceholderView.h"

namespace {
// Gives nothing when the settings are not an object, the key is absent or the value is not a
// string. A malformed settings blob then yields an empty id instead of a JSON type exception.
std::optional<std::string> adsViewSettingString(const nlohmann::json& settings, const char* key) {
    if (!settings.is_object()) return std::nullopt;
    auto it = settings.find(key);
    if (it == settings.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}
}  // namespace

AdsView::AdsView(CGRect frame) : UIView(frame) { setClipsToBounds(true); }

// Same order as the placeholder's cleanup: each banner's delegate is cleared before the banner is
// removed, so no client calls back into this view while it is being destroyed.
AdsView::~AdsView() {
    auto views = subviews();
    for (const auto& view : views) clearAdViewDelegate(*view);
    for (const auto& view : views) view->removeFromSuperview();
}

// The banner is built after the base class finishes waking, from the manager's current network and
// settings.
void AdsView::awakeFromNib() {
    UIView::awakeFromNib();
    auto ads = AdsManager::shared();
    setupAdsNetwork(ads->currentAdsNetwork(), ads->currentAdsSettings());
}

void AdsView::setupAdsNetwork(long network, const nlohmann::json& settings) {
    const bool pad = isIPad();
    // shared_from_this requires the view to be owned by a shared_ptr already. The weak copy lets
    // the RevMob click handler reach the view without keeping it alive.
    auto self = std::static_pointer_cast<AdsView>(shared_from_this());
    std::weak_ptr<AdsView> weak = self;
    switch (network) {
        case AdsNetworkTypeRevMob: {
            // 728x90 on iPad, 320x50 otherwise. The success handler sets this frame again from the
            // captured size, so the banner's final frame is this size.
            const CGSize size = pad ? CGSizeMake(728, 90) : CGSizeMake(320, 50);
            auto session = RevMobAds::startSessionWithAppID(adsViewSettingString(settings, "revmob_app_id"));
            session->setTestingMode(0);
            AdvTargetingManager::shared()->configRevMobSession(*session);
            auto banner = session->bannerView();
            banner->setFrame(CGRectMake(0, 0, size.width, size.height));
            banner->setDelegate(std::static_pointer_cast<RevMobAdsDelegate>(self));
            addSubview(banner);
            // The handlers are, in order, success, failure (ignored here; the delegate method logs
            // it) and click.
            banner->loadWithSuccessHandler(
                [size](RevMobBannerView& view) { view.setFrame(CGRectMake(0, 0, size.width, size.height)); },
                [](RevMobBannerView&, const NSError&) {},
                [weak](RevMobBannerView&) {
                    if (auto s = weak.lock()) s->userDidClickOnAds();
                });
            break;
        }
        case AdsNetworkTypeAdMob: {
            loadAdMobBanner(*this, pad, adsViewSettingString(settings, pad ? "admob_728_id" : "admob_320_id"),
                            std::static_pointer_cast<GADBannerViewDelegate>(self), presentingScreen());
            break;
        }
        case AdsNetworkTypeInneractive: {
            auto view = std::make_shared<IaAdView>(
                adsViewSettingString(settings, pad ? "inneractive_ipad_id" : "inneractive_iphone_id"), IaAdTypeBanner,
                std::static_pointer_cast<InneractiveAdDelegate>(self));
            AdvTargetingManager::shared()->configInneractiveView(*view);
            addSubview(view);
            InneractiveAdSDK::sharedInstance().loadAd(view);
            // Centred once now; the Inneractive delegate calls below centre it again whenever it
            // loads or changes size.
            centerHorizontallyInSuperView(*view);
            break;
        }
        default:
            break;
    }
}

void AdsView::userDidClickOnAds() { AdsManager::shared()->didClickedOnAdsFromPromotion(); }

void AdsView::centerHorizontallyInSuperView(UIView& view) { AdsManager::centerHorizontallyInSuperView(view); }

void AdsView::revmobAdDidReceive() { AdsManager::logAdsStatus("Revmob Ads received"); }
void AdsView::revmobAdDidFailWithError(const NSError&) { AdsManager::logAdsStatus("Revmob Failed to get Ads"); }
void AdsView::adViewDidReceiveAd(GADBannerView&) { AdsManager::logAdsStatus("Advertising received"); }
void AdsView::adViewDidFailToReceiveAdWithError(GADBannerView&, const NSError&) {
    AdsManager::logAdsStatus("Failed to get advertising");
}
// Both opening an ad screen and leaving the app count as a click on the promotion.
void AdsView::adViewWillPresentScreen(GADBannerView&) { userDidClickOnAds(); }
void AdsView::adViewWillLeaveApplication(GADBannerView&) { userDidClickOnAds(); }

std::shared_ptr<UIViewController> AdsView::viewControllerForPresentingModalView() { return presentingScreen(); }
void AdsView::InneractiveAdLoaded(IaAdView& adView) { centerHorizontallyInSuperView(adView); }
void AdsView::InneractiveDefaultAdLoaded(IaAdView& adView) { centerHorizontallyInSuperView(adView); }
void AdsView::InneractiveAdWillResize(IaAdView& adView, CGRect) { centerHorizontallyInSuperView(adView); }
void AdsView::InneractiveAdDidResize(IaAdView& adView, CGRect) { centerHorizontallyInSuperView(adView); }
void AdsView::InneractiveAdDidExpand(IaAdView& adView, CGRect) { centerHorizontallyInSuperView(adView); }
void AdsView::InneractiveAdAppShouldResume(IaAdView& adView) { centerHorizontallyInSuperView(adView); }
void AdsView::InneractiveAdClicked(IaAdView&) { userDidClickOnAds(); }
