#pragma once
// The service behind every ad: at each activation it picks the banner network
// for the device from the settings document, remembers it, builds that
// network's banner into the shell's placeholders and reports banner outcomes
// to analytics; it runs the full-screen ads (interval-gated, or at once as the
// price of turbo mode), the two daily promotions and the 24-hour removal of
// ads after a promotion click. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Services/Ads/GADBannerView.h"
#include "Services/Ads/InneractiveAdSDK.h"
#include "Services/Ads/RevMobAds.h"

class UIView;
class UIViewController;
class InneractiveDelegate;
class FullScreenAdRequest;

// The banner network, as stored in the user defaults.
enum AdsNetworkType : long {
    AdsNetworkTypeNone = 0,  // only before the first set-up of an install
    AdsNetworkTypeRevMob = 1,
    AdsNetworkTypeAdMob = 2,
    AdsNetworkTypeInneractive = 3,
};

// What a full-screen request tells its caller. Every request that passes the
// gate gets 0 and then exactly one of 1 and 2.
enum FullScreenBannerStatus : long {
    FullScreenBannerStatusLoading = 0,  // an ad is being loaded
    FullScreenBannerStatusShown = 1,    // the ad is on screen
    FullScreenBannerStatusFailed = 2,   // no ad: it could not be loaded, or it was not asked for
};
using FullScreenBannerBlock = std::function<void(FullScreenBannerStatus)>;

enum AdsPromotionType : long {
    NoAdsPromotion = 0,
    AdsPromotionTypeClickForNoAds = 1,
    AdsPromotionTypeApplift = 2,
};

// User-defaults keys.
inline constexpr std::string_view kAdsNetworkStoredKey = "kAdsNetworkTypeStoredKey";
inline constexpr std::string_view kFullScreenDateShowKey = "kFullScreenDateShowKey";
inline constexpr std::string_view kLastShowedPromotionDateKey = "kLastShowedPromotionDateKey";
inline constexpr std::string_view kLastShowedPromotionTypeKey = "kLastShowedPromotionTypeKey";
inline constexpr std::string_view kClickForNoAdsDateKey = "kClickForNoAdsDateKey";
// The promotion page under the server root.
inline constexpr std::string_view kAppLiftAdsURL = "applift/show/?r=%d";

// What the ads show in the shell; the application delegate sets it through
// AdsManager::setPresenter (none: banners and promotions have nowhere to go).
class AdsPresenter {
public:
    virtual ~AdsPresenter() = default;
    // The shell's bottom banner holder, for the "inneractive" banner or the
    // others' (none before the shell stands).
    virtual std::shared_ptr<UIView> bannerHolder(bool inneractive) = 0;
    // Empties a holder, clearing its banners' delegates first.
    virtual void clearBannerHolder(bool inneractive) = 0;
    // Whether the shell has a screen presented other than the promotion page
    // (the iPhone's promotion waits for it to go).
    virtual bool presentsOtherThanPromotion() = 0;
    // The "applift" promotion page at the address: reloaded where it shows,
    // else opened in promotion mode unless another screen is presented.
    virtual void showPromotionPage(const std::string& url) = 0;
    // The "please click" popup with its banner.
    virtual void showClickForNoAdsPopup() = 0;
    virtual void hideClickForNoAdsPopup() = 0;
};

class AdsManager : public std::enable_shared_from_this<AdsManager>,
                   public RevMobAdsDelegate,
                   public GADBannerViewDelegate,
                   public InneractiveAdDelegate {
public:
    // A full-screen ad that has given no final status by then counts as not
    // loaded, so no caller waits on it longer.
    static constexpr double kFullScreenAdTimeout = 15;
    static constexpr double kAdsRemovalInterval = 86400;
    static constexpr double kPromotionInterval = 86400;

    static std::shared_ptr<AdsManager> shared();
    static void setPresenter(std::shared_ptr<AdsPresenter> presenter);
    // The network index as stored.
    AdsManager();
    ~AdsManager() override;

    long currentAdsNetwork() const { return _currentAdsNetwork; }
    // The settings of the last set-up (null before the first).
    const nlohmann::json& currentAdsSettings() const { return _settings; }

    // Picks and stores the network, rebuilds the banner, then offers a promotion.
    void setupWithAppSettings(const nlohmann::json& settings);

    // The interval-gated full-screen ad of the details screens: the block gets
    // 0 when the gate passes and the network can be asked, then 1 or 2; 2 at
    // once when the named network is unknown; nothing when the gate is closed.
    void showFullScreenBannerWithBlock(FullScreenBannerBlock block);
    // A full-screen ad at once; with enableTurboMode a click on it, or no ad,
    // grants turbo mode. A request still loading when a newer one starts, or
    // after kFullScreenAdTimeout, ends with 2 (and, for turbo, the grant).
    void presentFullScreenBannerToEnableTurboMode(bool enableTurboMode, FullScreenBannerBlock block);

    // A click on the promotion popup's banner: ads go for 24 hours.
    void didClickedOnAdsFromPromotion();

    void saveNetworkIndex(long index);
    void setupActiveAdsNetwork(long index);

    void presentAdsPromotionIfNeeded();
    long adsPromotionToShow();
    void showAppliftPromotion();
    void showPleaseClickPromotion();

    static void centerHorizontallyInSuperView(UIView& view);
    static long adsNetworkWithName(const std::optional<std::string>& name);

    bool adsTemporaryRemoved();
    bool canAppliftPromotionBeShowed() const;
    bool canClickForNoAdsPromotionBeShowed() const;
    // On the iPhone, while the drawer presents anything but the promotion page.
    bool promotionMustWait() const;

    // The delegate of the latest "inneractive" full-screen request.
    std::shared_ptr<InneractiveDelegate> inneractiveDelegate() const;
    // Requests whose ads are still loading or on screen (tests).
    std::size_t liveFullScreenRequestCount() const;

    // RevMobAdsDelegate
    void revmobAdDidReceive() override;
    void revmobAdDidFailWithError(const NSError& error) override;
    // GADBannerViewDelegate
    void adViewDidReceiveAd(GADBannerView&) override;
    void adViewDidFailToReceiveAdWithError(GADBannerView&, const NSError& error) override;
    // InneractiveAdDelegate
    std::shared_ptr<UIViewController> viewControllerForPresentingModalView() override;
    void InneractiveAdLoaded(IaAdView& adView) override;
    void InneractiveDefaultAdLoaded(IaAdView& adView) override;
    void InneractiveAdFailedWithError(const NSError& error, IaAdView&) override;
    void InneractiveAdWillResize(IaAdView& adView, CGRect) override;
    void InneractiveAdDidResize(IaAdView& adView, CGRect) override;
    void InneractiveAdDidExpand(IaAdView& adView, CGRect) override;
    void InneractiveAdAppShouldResume(IaAdView& adView) override;

    // The analytics event "ads" with the device model and the status.
    static void logAdsStatus(const std::string& status);

private:
    std::optional<std::string> settingString(std::string_view key) const;
    void startFullScreenRequest(const std::shared_ptr<FullScreenAdRequest>& request);
    void pruneFullScreenRequests();

    long _currentAdsNetwork = AdsNetworkTypeNone;
    nlohmann::json _settings;
    std::vector<std::shared_ptr<FullScreenAdRequest>> _fullScreenRequests;
};

// One full-screen request: its caller's block, its turbo flag and its single
// final status. Ends on the ad's outcome, on a newer request while still
// loading, or on the time-out.
class FullScreenAdRequest : public std::enable_shared_from_this<FullScreenAdRequest> {
public:
    FullScreenAdRequest(bool enableTurboModeOnCompletion, FullScreenBannerBlock block);
    virtual ~FullScreenAdRequest();

    bool enableTurboModeOnCompletion() const { return _enableTurboModeOnCompletion; }
    void setEnableTurboModeOnCompletion(bool e) { _enableTurboModeOnCompletion = e; }
    const FullScreenBannerBlock& resultBlock() const { return _resultBlock; }
    void setResultBlock(FullScreenBannerBlock block) { _resultBlock = std::move(block); }

    // Whether the final status was given.
    bool finished() const { return _finished; }
    // Whether the ad left the screen (or never came): the request is over.
    bool done() const { return _done; }

    // The ad is on screen: 1.
    void adShown();
    // No ad: turbo granted when asked for, then 2.
    void adFailed();
    // A click: turbo granted when asked for.
    void adClicked();
    // The ad left the screen.
    void adClosed() { _done = true; }

    void startTimeout(double seconds);
    // Drops the ad: nothing it reports afterwards counts.
    virtual void cancelAd() {}

protected:
    void finish(FullScreenBannerStatus status);
    void grantTurboModeIfNeeded();

    bool _enableTurboModeOnCompletion = false;
    FullScreenBannerBlock _resultBlock;
    bool _finished = false;
    bool _done = false;
    std::uint64_t _timeout = 0;
};
