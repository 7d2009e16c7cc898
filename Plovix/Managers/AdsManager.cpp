/*
 * Runs the application's ads from one settings document, which is stored at each set-up. Set-up
 * maps the device's network name to an index and stores it in the user defaults. It then rebuilds
 * the matching banner inside the presenter's holders and offers a promotion. Banner delegate
 * callbacks only log to analytics or re-center the view. Full-screen ads go through
 * FullScreenAdRequest objects kept in a list: starting one fails every earlier request still
 * loading, and each request has a time-out on the main run loop. Dates in the user defaults gate
 * the full-screen interval, the alternating daily promotions and the 24-hour ad removal.
 */
#include "Managers/AdsManager.h"

#include <algorithm>
#include <random>

#include <fmt/format.h>

#include "Categories/UIDevice+Additions.h"
#include "External/AdsSDKs/AdMobBanner.h"
#include "External/AdsSDKs/InneractiveDelegate.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSUserDefaults.h"
#include "Foundation/Singleton.h"
#include "Helpers/PresentingScreen.h"
#include "Managers/AdvTargetingManager.h"
#include "Managers/DataSynchronizer.h"
#include "Managers/TurboModeManager.h"
#include "Services/Analytics/Flurry.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UIView.h"

namespace {

constexpr const char* kAdsManagerLogName = "AdsManager";

NSUserDefaults& adsDefaults() { return NSUserDefaults::standardUserDefaults(); }

// Reads a flag sent as a bool, a number (any nonzero is true) or a string ("1", "true", "YES",
// "yes"); a missing key, another type or a non-object document reads false.
bool adsSettingIsTrue(const nlohmann::json& settings, std::string_view key) {
    if (!settings.is_object()) return false;
    auto it = settings.find(std::string(key));
    if (it == settings.end()) return false;
    if (it->is_boolean()) return it->get<bool>();
    if (it->is_number()) return it->get<double>() != 0;
    if (it->is_string()) {
        const auto& s = it->get_ref<const std::string&>();
        return s == "1" || s == "true" || s == "YES" || s == "yes";
    }
    return false;
}

// Reads a number sent as a number, a bool (1 or 0) or a string; std::stod takes the leading
// number, so "15min" gives 15, and an unparsable string gives 0 through the catch.
double adsSettingDouble(const nlohmann::json& settings, std::string_view key) {
    if (!settings.is_object()) return 0;
    auto it = settings.find(std::string(key));
    if (it == settings.end()) return 0;
    if (it->is_number()) return it->get<double>();
    if (it->is_boolean()) return it->get<bool>() ? 1 : 0;
    if (it->is_string()) {
        try {
            return std::stod(it->get<std::string>());
        } catch (...) {
            return 0;
        }
    }
    return 0;
}

// One random_device serves all calls; only the promotion address's r parameter uses it.
std::uint32_t adsRandomNumber() {
    static std::random_device device;
    return static_cast<std::uint32_t>(device());
}

// Empty until setPresenter; every use checks for null, so without a presenter, banners and
// promotions do nothing.
std::shared_ptr<AdsPresenter>& adsPresenter() {
    static std::shared_ptr<AdsPresenter> presenter;
    return presenter;
}

const GlobalStateReset kAdsPresenterReset(ResetStage::State, [] { adsPresenter().reset(); });

std::shared_ptr<UIView> bannerHolder(bool inneractive) {
    return adsPresenter() ? adsPresenter()->bannerHolder(inneractive) : nullptr;
}

void clearBannerHolders() {
    if (!adsPresenter()) return;
    adsPresenter()->clearBannerHolder(false);
    adsPresenter()->clearBannerHolder(true);
}

// The "revmob" path of a full-screen request: the ad reports through handlers.
class RevMobFullScreenAdRequest : public FullScreenAdRequest {
public:
    using FullScreenAdRequest::FullScreenAdRequest;
    // Set only after the request is registered, so cancelAd may run while this is still null.
    std::shared_ptr<RevMobFullscreen> ad;
    void cancelAd() override {
        if (ad) ad->cancel();
    }
};

}  // namespace

// ---- one full-screen request ----

FullScreenAdRequest::FullScreenAdRequest(bool enableTurboModeOnCompletion, FullScreenBannerBlock block)
    : _enableTurboModeOnCompletion(enableTurboModeOnCompletion), _resultBlock(std::move(block)) {}

// A request destroyed before it finished cancels its pending time-out; the timer holds only a weak
// pointer, so it would find nothing anyway.
FullScreenAdRequest::~FullScreenAdRequest() {
    if (_timeout) NSRunLoop::mainRunLoop().cancel(_timeout);
}

// Gives the single final status, and any later call returns at once. Failed also marks the request
// done, since no ad will need closing. Shown leaves done to adClosed, so a shown ad stays in the
// manager's list until it leaves the screen.
void FullScreenAdRequest::finish(FullScreenBannerStatus status) {
    if (_finished) return;
    _finished = true;
    if (_timeout) NSRunLoop::mainRunLoop().cancel(_timeout);
    _timeout = 0;
    if (status == FullScreenBannerStatusFailed) _done = true;
    // The caller may start another request from its block.
    auto block = _resultBlock;
    if (block) block(status);
}

void FullScreenAdRequest::grantTurboModeIfNeeded() {
    if (_enableTurboModeOnCompletion) TurboModeManager::shared()->enableTurboMode(true);
}

void FullScreenAdRequest::adShown() { finish(FullScreenBannerStatusShown); }

// Turbo is granted before the status, so a caller reacting to 2 already finds turbo mode on; a
// finished request grants nothing more.
void FullScreenAdRequest::adFailed() {
    if (_finished) return;
    grantTurboModeIfNeeded();
    finish(FullScreenBannerStatusFailed);
}

void FullScreenAdRequest::adClicked() {
    // Clicks count until the ad closes: a shown ad is finished but not done, so a click still
    // grants turbo; a failed request is both and grants nothing.
    if (_finished && _done) return;
    grantTurboModeIfNeeded();
}

// The timer holds a weak pointer and checks finished, so a request that ended or was destroyed is
// left alone. On firing, it clears the id first, so that finish does not cancel a timer that
// already ran.
void FullScreenAdRequest::startTimeout(double seconds) {
    std::weak_ptr<FullScreenAdRequest> weak = weak_from_this();
    _timeout = NSRunLoop::mainRunLoop().scheduleAfter(seconds, [weak] {
        auto self = weak.lock();
        if (!self || self->_finished) return;
        self->_timeout = 0;
        PLog(kAdsManagerLogName, "The full-screen ad did not load in time");
        // The ad is dropped before the failure, so a late load no longer shows it.
        self->cancelAd();
        self->adFailed();
    });
}

// ---- the manager ----

std::shared_ptr<AdsManager> AdsManager::shared() { return SharedInstance<AdsManager>::get(); }

void AdsManager::setPresenter(std::shared_ptr<AdsPresenter> presenter) { adsPresenter() = std::move(presenter); }

// Starts from the stored index, so currentAdsNetwork answers before the first set-up.
AdsManager::AdsManager() : _currentAdsNetwork(adsDefaults().integerForKey(kAdsNetworkStoredKey)) {}

AdsManager::~AdsManager() = default;

// Only string values count; a number or a missing key gives nullopt.
std::optional<std::string> AdsManager::settingString(std::string_view key) const {
    if (!_settings.is_object()) return std::nullopt;
    auto it = _settings.find(std::string(key));
    if (it == _settings.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

void AdsManager::logAdsStatus(const std::string& status) {
    Flurry::logEvent("ads", {{"device", UIDevice::currentDevice()->model()}, {"ads_status", status}}, true);
}

// Unknown or missing names fall back to AdMob, so set-up never stores AdsNetworkTypeNone.
long AdsManager::adsNetworkWithName(const std::optional<std::string>& name) {
    if (name == "admob") {
        PLog(kAdsManagerLogName, "Update to AdMob");
        return AdsNetworkTypeAdMob;
    }
    if (name == "revmob") {
        PLog(kAdsManagerLogName, "Update to RevMob");
        return AdsNetworkTypeRevMob;
    }
    if (name == "inneractive") {
        PLog(kAdsManagerLogName, "Update to Inneractive");
        return AdsNetworkTypeInneractive;
    }
    return AdsNetworkTypeAdMob;
}

void AdsManager::setupWithAppSettings(const nlohmann::json& settings) {
    // A non-object document becomes an empty object: every key then misses, the network falls back
    // to AdMob and each identifier is nullopt.
    _settings = settings.is_object() ? settings : nlohmann::json::object();
    const long index = adsNetworkWithName(settingString(isIPad() ? "ipad_network" : "iphone_network"));
    _currentAdsNetwork = index;
    saveNetworkIndex(index);
    setupActiveAdsNetwork(index);
    // The promotion is offered at every set-up; its own gates decide whether anything shows.
    presentAdsPromotionIfNeeded();
}

void AdsManager::saveNetworkIndex(long index) {
    adsDefaults().setInteger(index, kAdsNetworkStoredKey);
    adsDefaults().synchronize();
}

void AdsManager::setupActiveAdsNetwork(long index) {
    // The holders are fetched before clearing; clearing empties them without removing them, so the
    // new banner goes into the same views.
    auto banners = bannerHolder(false);
    auto inneractiveBanners = bannerHolder(true);
    clearBannerHolders();
    // While ads are removed, the holders stay empty and no network is asked.
    if (adsTemporaryRemoved()) return;

    const bool pad = isIPad();
    auto self = shared_from_this();
    switch (index) {
        case AdsNetworkTypeRevMob: {
            if (!banners) return;
            // Banner sizes in points: 728 by 90 on the iPad, 320 by 50 elsewhere; the success
            // handler sets the frame again once the banner has loaded.
            const CGSize size = pad ? CGSizeMake(728, 90) : CGSizeMake(320, 50);
            auto session = RevMobAds::startSessionWithAppID(settingString("revmob_app_id"));
            session->setTestingMode(0);
            AdvTargetingManager::shared()->configRevMobSession(*session);
            auto banner = session->bannerView();
            banner->setFrame(CGRectMake(0, 0, size.width, size.height));
            banner->setDelegate(std::static_pointer_cast<RevMobAdsDelegate>(self));
            banners->addSubview(banner);
            banner->loadWithSuccessHandler(
                [size](RevMobBannerView& view) { view.setFrame(CGRectMake(0, 0, size.width, size.height)); },
                [](RevMobBannerView&, const NSError&) {}, [](RevMobBannerView&) {});
            break;
        }
        case AdsNetworkTypeAdMob: {
            if (!banners) return;
            loadAdMobBanner(*banners, pad, settingString(pad ? "admob_728_id" : "admob_320_id"),
                            std::static_pointer_cast<GADBannerViewDelegate>(self), presentingScreen());
            break;
        }
        case AdsNetworkTypeInneractive: {
            if (!inneractiveBanners) return;
            auto view =
                std::make_shared<IaAdView>(settingString(pad ? "inneractive_ipad_id" : "inneractive_iphone_id"),
                                           IaAdTypeBanner, std::static_pointer_cast<InneractiveAdDelegate>(self));
            AdvTargetingManager::shared()->configInneractiveView(*view);
            inneractiveBanners->addSubview(view);
            InneractiveAdSDK::sharedInstance().loadAd(view);
            centerHorizontallyInSuperView(*view);
            break;
        }
        default:
            break;
    }
}

// Flexible side margins keep the view centered when the holder resizes; for a holder 768 wide and
// a banner 728 wide, the origin becomes 20.
void AdsManager::centerHorizontallyInSuperView(UIView& view) {
    view.setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin);
    if (auto super = view.superview()) {
        CGRect frame = view.frame();
        frame.origin.x = super->frame().size.width / 2 - frame.size.width / 2;
        view.setFrame(frame);
    }
    view.setNeedsDisplay();
}

// ---- full-screen ads ----

void AdsManager::showFullScreenBannerWithBlock(FullScreenBannerBlock block) {
    if (adsTemporaryRemoved()) return;
    if (!adsSettingIsTrue(_settings, "fullscreen_enabled")) return;
    const double interval = adsSettingDouble(_settings, "fullscreen_interval");
    // The interval is in minutes: with 30 and a last show at second 1000, the gate opens only
    // after second 2800. Because the test is a negated less-than, a NaN sum keeps the gate closed;
    // with no stored date, the gate is open.
    if (auto last = adsDefaults().dateForKey(kFullScreenDateShowKey)) {
        if (!(last->timeIntervalSince1970() + interval * 60 < NSDate::date().timeIntervalSince1970())) return;
    }
    const auto network = settingString("fullscreen_network");
    if (network != "revmob" && network != "inneractive") {
        // Nothing can be asked: the caller hears so at once.
        if (block) block(FullScreenBannerStatusFailed);
        return;
    }
    // The date is stored before the ad loads, so a failed or timed-out load also starts the next
    // interval.
    adsDefaults().setDate(NSDate::date(), kFullScreenDateShowKey);
    adsDefaults().synchronize();
    if (block) block(FullScreenBannerStatusLoading);
    presentFullScreenBannerToEnableTurboMode(false, std::move(block));
}

void AdsManager::presentFullScreenBannerToEnableTurboMode(bool enableTurboMode, FullScreenBannerBlock block) {
    const auto network = settingString("fullscreen_network");
    if (network == "revmob") {
        // Registering first fails any earlier request still loading and starts the time-out, all
        // before the session and the ad exist.
        auto request = std::make_shared<RevMobFullScreenAdRequest>(enableTurboMode, std::move(block));
        startFullScreenRequest(request);
        auto session = RevMobAds::startSessionWithAppID(settingString("revmob_app_id"));
        AdvTargetingManager::shared()->configRevMobSession(*session);
        request->ad = session->fullscreen();
        // The handlers hold weak pointers and the list owns the request, so once it is pruned the
        // handlers do nothing.
        std::weak_ptr<RevMobFullScreenAdRequest> weak = request;
        request->ad->loadWithSuccessHandler(
            [weak](RevMobFullscreen& ad) {
                auto r = weak.lock();
                // An ad that loads after a time-out or a newer request has ended this one is not
                // shown.
                if (!r || r->finished()) return;
                ad.showAd();
                r->adShown();
            },
            [weak](RevMobFullscreen&, const NSError&) {
                if (auto r = weak.lock()) r->adFailed();
            },
            [weak] {
                if (auto r = weak.lock()) r->adClicked();
            },
            [weak] {
                if (auto r = weak.lock()) r->adClosed();
            });
        return;
    }
    if (network == "inneractive") {
        // The request itself is the view's delegate, so the SDK's callbacks reach it directly.
        auto request = std::make_shared<InneractiveDelegate>(enableTurboMode, std::move(block));
        startFullScreenRequest(request);
        auto view = std::make_shared<IaAdView>(
            settingString(isIPad() ? "inneractive_ipad_fullscreen_id" : "inneractive_iphone_fullscreen_id"),
            IaAdTypeInterstitial, std::static_pointer_cast<InneractiveAdDelegate>(request));
        request->setAdView(view);
        AdvTargetingManager::shared()->configInneractiveView(*view);
        auto& sdk = InneractiveAdSDK::sharedInstance();
        // An interstitial already loaded for this view is shown at once; otherwise a load starts,
        // and the delegate hears the outcome.
        if (sdk.isInterstitialReadyForAdView(*view))
            sdk.showInterstitialAd(view);
        else
            sdk.loadAd(view);
        return;
    }
    // Neither network: nothing is asked and nothing is granted.
    if (block) block(FullScreenBannerStatusFailed);
}

void AdsManager::startFullScreenRequest(const std::shared_ptr<FullScreenAdRequest>& request) {
    // A request still loading is superseded: its caller hears at once.
    auto live = _fullScreenRequests;
    for (const auto& earlier : live) {
        // Finished requests, shown ones included, are left alone; only loading ones are cancelled
        // and failed.
        if (earlier->finished()) continue;
        earlier->cancelAd();
        earlier->adFailed();
    }
    // Pruning drops requests that failed or closed, and a shown ad still on screen stays.
    pruneFullScreenRequests();
    _fullScreenRequests.push_back(request);
    // The time-out starts only once the request is in the list and owned.
    request->startTimeout(kFullScreenAdTimeout);
}

void AdsManager::pruneFullScreenRequests() {
    std::erase_if(_fullScreenRequests, [](const auto& r) { return r->done(); });
}

std::shared_ptr<InneractiveDelegate> AdsManager::inneractiveDelegate() const {
    // The search runs from the back, so the latest inneractive request wins, even a done one not
    // yet pruned.
    for (auto it = _fullScreenRequests.rbegin(); it != _fullScreenRequests.rend(); ++it)
        if (auto d = std::dynamic_pointer_cast<InneractiveDelegate>(*it)) return d;
    return nullptr;
}

std::size_t AdsManager::liveFullScreenRequestCount() const {
    return static_cast<std::size_t>(std::count_if(_fullScreenRequests.begin(), _fullScreenRequests.end(),
                                                  [](const auto& r) { return !r->done(); }));
}

// ---- promotions and the removal ----

void AdsManager::didClickedOnAdsFromPromotion() {
    if (adsPresenter()) adsPresenter()->hideClickForNoAdsPopup();
    clearBannerHolders();
    // Storing the click time opens the 24-hour removal that adsTemporaryRemoved checks.
    adsDefaults().setDate(NSDate::date(), kClickForNoAdsDateKey);
    adsDefaults().synchronize();
}

bool AdsManager::adsTemporaryRemoved() {
    auto clicked = adsDefaults().dateForKey(kClickForNoAdsDateKey);
    if (!clicked) return false;
    // distantPast marks a removal that has already ended or was cleared.
    if (clicked->timeIntervalSince1970() == NSDate::distantPast().timeIntervalSince1970()) return false;
    if (clicked->timeIntervalSince1970() + kAdsRemovalInterval > NSDate::date().timeIntervalSince1970()) return true;
    // An expired removal is replaced by distantPast, so later calls stop at the check above; a
    // click at second 0 removes ads until second 86400, and a call at second 90000 resets the
    // date.
    adsDefaults().setDate(NSDate::distantPast(), kClickForNoAdsDateKey);
    adsDefaults().synchronize();
    return false;
}

bool AdsManager::promotionMustWait() const {
    if (isIPad()) return false;
    return adsPresenter() && adsPresenter()->presentsOtherThanPromotion();
}

bool AdsManager::canAppliftPromotionBeShowed() const { return adsSettingIsTrue(_settings, "applift"); }

bool AdsManager::canClickForNoAdsPromotionBeShowed() const { return adsSettingIsTrue(_settings, "click_please"); }

void AdsManager::presentAdsPromotionIfNeeded() {
    if (adsTemporaryRemoved()) {
        PLog(kAdsManagerLogName, "adsTemporaryRemoved");
        return;
    }
    if (promotionMustWait()) {
        // What the drawer presents (the player, a composer, a report page) is
        // the user's: the offer waits for a later activation.
        PLog(kAdsManagerLogName, "The promotion waits: a screen is presented");
        return;
    }
    switch (adsPromotionToShow()) {
        case AdsPromotionTypeClickForNoAds:
            PLog(kAdsManagerLogName, "AdsPromotionTypeClickForNoAds!");
            showPleaseClickPromotion();
            // The date is stored only after something is shown; the default branch leaves the
            // daily gate where it was.
            adsDefaults().setDate(NSDate::date(), kLastShowedPromotionDateKey);
            adsDefaults().synchronize();
            break;
        case AdsPromotionTypeApplift:
            PLog(kAdsManagerLogName, "AdsPromotionTypeApplift");
            showAppliftPromotion();
            adsDefaults().setDate(NSDate::date(), kLastShowedPromotionDateKey);
            adsDefaults().synchronize();
            break;
        default:
            PLog(kAdsManagerLogName, "NoAdsPromotion");
            break;
    }
}

long AdsManager::adsPromotionToShow() {
    const bool applift = canAppliftPromotionBeShowed();
    const bool clickPlease = canClickForNoAdsPromotionBeShowed();
    auto last = adsDefaults().dateForKey(kLastShowedPromotionDateKey);
    const double now = NSDate::date().timeIntervalSince1970();
    // The stored type is the opposite of the first one wanted. With applift on, ClickForNoAds is
    // stored, so the next due offer picks applift. With only click_please on, Applift is stored,
    // so it picks ClickForNoAds.
    if (!last) {
        // The first offer of an install shows nothing; the type stored counts as shown last.
        const long type =
            applift ? AdsPromotionTypeClickForNoAds : (clickPlease ? AdsPromotionTypeApplift : NoAdsPromotion);
        adsDefaults().setInteger(type, kLastShowedPromotionTypeKey);
        adsDefaults().setDate(NSDate::date(), kLastShowedPromotionDateKey);
        adsDefaults().synchronize();
        return NoAdsPromotion;
    }
    const double shown = last->timeIntervalSince1970();
    // Due after 24 hours, or when the stored date lies in the future, as after the clock was set
    // back.
    const bool due = shown + kPromotionInterval < now || shown > now;
    if (!due) return NoAdsPromotion;
    const long lastType = adsDefaults().integerForKey(kLastShowedPromotionTypeKey);
    long type = NoAdsPromotion;
    // The offers alternate: after Applift comes ClickForNoAds when allowed, and after anything
    // else Applift comes first. With only one allowed, it repeats; with neither, the stored type
    // stays.
    if (lastType == AdsPromotionTypeApplift)
        type = clickPlease ? AdsPromotionTypeClickForNoAds : (applift ? AdsPromotionTypeApplift : NoAdsPromotion);
    else
        type = applift ? AdsPromotionTypeApplift : (clickPlease ? AdsPromotionTypeClickForNoAds : NoAdsPromotion);
    if (type != NoAdsPromotion) {
        adsDefaults().setInteger(type, kLastShowedPromotionTypeKey);
        adsDefaults().synchronize();
    }
    return type;
}

void AdsManager::showAppliftPromotion() {
    if (!adsPresenter()) return;
    // r lies in 0 to 98, so the path reads like "applift/show/?r=42"; when the synchronizer gives
    // no address, nothing shows.
    const int r = static_cast<int>(adsRandomNumber() % 99);
    auto url = DataSynchronizer::shared()->actualURLforPath(fmt::format("applift/show/?r={}", r));
    if (url) adsPresenter()->showPromotionPage(*url);
}

void AdsManager::showPleaseClickPromotion() {
    if (adsPresenter()) adsPresenter()->showClickForNoAdsPopup();
}

// ---- banner callbacks ----

void AdsManager::revmobAdDidReceive() { logAdsStatus("Revmob Ads received"); }

void AdsManager::revmobAdDidFailWithError(const NSError&) { logAdsStatus("Revmob Failed to get Ads"); }

void AdsManager::adViewDidReceiveAd(GADBannerView&) { logAdsStatus("Advertising received"); }

void AdsManager::adViewDidFailToReceiveAdWithError(GADBannerView&, const NSError&) {
    logAdsStatus("Failed to get advertising");
}

std::shared_ptr<UIViewController> AdsManager::viewControllerForPresentingModalView() { return presentingScreen(); }

// Re-centers the banner when it loads, as the resize, expand and resume callbacks below also do.
void AdsManager::InneractiveAdLoaded(IaAdView& adView) {
    centerHorizontallyInSuperView(adView);
    logAdsStatus("Inneractive Ads received");
}

// A default ad is handled as a loaded one.
void AdsManager::InneractiveDefaultAdLoaded(IaAdView& adView) { InneractiveAdLoaded(adView); }

void AdsManager::InneractiveAdFailedWithError(const NSError&, IaAdView&) {
    logAdsStatus("Inneractive Failed to get Ads");
}

void AdsManager::InneractiveAdWillResize(IaAdView& adView, CGRect) { centerHorizontallyInSuperView(adView); }
void AdsManager::InneractiveAdDidResize(IaAdView& adView, CGRect) { centerHorizontallyInSuperView(adView); }
void AdsManager::InneractiveAdDidExpand(IaAdView& adView, CGRect) { centerHorizontallyInSuperView(adView); }
void AdsManager::InneractiveAdAppShouldResume(IaAdView& adView) { centerHorizontallyInSuperView(adView); }
