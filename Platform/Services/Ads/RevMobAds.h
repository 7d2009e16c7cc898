#pragma once
// The "revmob" ad-network client: a session started with an application id,
// its banner view and its full-screen ad, each loaded with handler blocks,
// and the user targeting the session carries. Creatives come from the ad
// host (AdServer.h). Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Foundation/NSError.h"
#include "Services/Ads/AdServer.h"
#include "UIKit/UIView.h"

inline constexpr const char* kRevMobNetworkName = "revmob";

class RevMobAdsDelegate {
public:
    virtual ~RevMobAdsDelegate() = default;
    virtual void revmobAdDidReceive() {}
    virtual void revmobAdDidFailWithError(const NSError&) {}
};

class RevMobBannerView : public UIView {
public:
    using SuccessHandler = std::function<void(RevMobBannerView&)>;
    using FailureHandler = std::function<void(RevMobBannerView&, const NSError&)>;
    using ClickHandler = std::function<void(RevMobBannerView&)>;

    explicit RevMobBannerView(std::optional<std::string> appID);

    std::shared_ptr<RevMobAdsDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<RevMobAdsDelegate> d) { _delegate = std::move(d); }
    void loadWithSuccessHandler(SuccessHandler success, FailureHandler failure, ClickHandler click);

    // The outcomes of a load (the client's own, or a test's).
    void didLoad(const AdCreative& creative);
    void didFail(const NSError& error);
    void userClicked();
    bool loaded() const { return _loaded; }

private:
    std::optional<std::string> _appID;
    std::weak_ptr<RevMobAdsDelegate> _delegate;
    SuccessHandler _success;
    FailureHandler _failure;
    ClickHandler _click;
    bool _loaded = false;
};

class RevMobFullscreen : public std::enable_shared_from_this<RevMobFullscreen> {
public:
    using SuccessHandler = std::function<void(RevMobFullscreen&)>;
    using FailureHandler = std::function<void(RevMobFullscreen&, const NSError&)>;
    using Handler = std::function<void()>;

    explicit RevMobFullscreen(std::optional<std::string> appID) : _appID(std::move(appID)) {}

    void loadWithSuccessHandler(SuccessHandler success, FailureHandler failure, Handler click, Handler close);
    // Shows a loaded ad over the key window; nothing before it has loaded.
    void showAd();
    // Drops the handlers: nothing is reported afterwards.
    void cancel();

    void didLoad(const AdCreative& creative);
    void didFail(const NSError& error);
    void userClicked();
    void userClosed();
    bool loaded() const { return _creative.has_value(); }
    bool shown() const { return _shown; }

private:
    std::optional<std::string> _appID;
    SuccessHandler _success;
    FailureHandler _failure;
    Handler _click, _close;
    std::optional<AdCreative> _creative;
    bool _shown = false;
    std::weak_ptr<UIView> _overlay;
};

class RevMobAds {
public:
    // Starts (again) the client with an application id; the new session
    // becomes the running one.
    static std::shared_ptr<RevMobAds> startSessionWithAppID(std::optional<std::string> appID);
    // The running session (nothing before the first start).
    static std::shared_ptr<RevMobAds> session();

    explicit RevMobAds(std::optional<std::string> appID) : _appID(std::move(appID)) {}
    const std::optional<std::string>& appID() const { return _appID; }

    int testingMode() const { return _testingMode; }
    void setTestingMode(int mode) { _testingMode = mode; }

    std::shared_ptr<RevMobBannerView> bannerView() { return std::make_shared<RevMobBannerView>(_appID); }
    std::shared_ptr<RevMobFullscreen> fullscreen() { return std::make_shared<RevMobFullscreen>(_appID); }

    // User targeting: gender 1 male, 2 female (0 unknown).
    int userGender() const { return _userGender; }
    void setUserGender(int g) { _userGender = g; }
    std::optional<int> userAgeRangeMin() const { return _ageMin; }
    void setUserAgeRangeMin(int v) { _ageMin = v; }
    std::optional<int> userAgeRangeMax() const { return _ageMax; }
    void setUserAgeRangeMax(int v) { _ageMax = v; }
    std::optional<double> userLatitude() const { return _latitude; }
    void setUserLatitude(double v) { _latitude = v; }
    std::optional<double> userLongitude() const { return _longitude; }
    void setUserLongitude(double v) { _longitude = v; }
    std::optional<double> userAccuracy() const { return _accuracy; }
    void setUserAccuracy(double v) { _accuracy = v; }

private:
    std::optional<std::string> _appID;
    int _testingMode = 0;
    int _userGender = 0;
    std::optional<int> _ageMin, _ageMax;
    std::optional<double> _latitude, _longitude, _accuracy;
};
