#pragma once
// The "admob" ad-network client: a banner view of a fixed ad size with a unit
// id, a delegate and the view controller it presents from, loaded with a
// request that carries the user targeting. Creatives come from the ad host
// (AdServer.h). Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "Foundation/NSDate.h"
#include "Foundation/NSError.h"
#include "Services/Ads/AdServer.h"
#include "UIKit/UIView.h"

class UIViewController;
class GADBannerView;

inline constexpr const char* kAdMobNetworkName = "admob";

struct GADAdSize {
    CGSize size;
};
inline constexpr GADAdSize kGADAdSizeBanner{{320, 50}};
inline constexpr GADAdSize kGADAdSizeLeaderboard{{728, 90}};

enum GADGender : int { kGADGenderUnknown = 0, kGADGenderMale = 1, kGADGenderFemale = 2 };

class GADRequest {
public:
    static std::shared_ptr<GADRequest> request() { return std::make_shared<GADRequest>(); }

    GADGender gender() const { return _gender; }
    void setGender(GADGender g) { _gender = g; }
    std::optional<NSDate> birthday() const { return _birthday; }
    void setBirthday(NSDate d) { _birthday = d; }
    struct Location {
        double latitude = 0, longitude = 0, accuracy = 0;
    };
    std::optional<Location> location() const { return _location; }
    void setLocationWithLatitudeLongitudeAccuracy(double latitude, double longitude, double accuracy) {
        _location = Location{latitude, longitude, accuracy};
    }

private:
    GADGender _gender = kGADGenderUnknown;
    std::optional<NSDate> _birthday;
    std::optional<Location> _location;
};

class GADBannerViewDelegate {
public:
    virtual ~GADBannerViewDelegate() = default;
    virtual void adViewDidReceiveAd(GADBannerView&) {}
    virtual void adViewDidFailToReceiveAdWithError(GADBannerView&, const NSError&) {}
    virtual void adViewWillPresentScreen(GADBannerView&) {}
    virtual void adViewWillLeaveApplication(GADBannerView&) {}
};

class GADBannerView : public UIView {
public:
    explicit GADBannerView(GADAdSize size);

    GADAdSize adSize() const { return _adSize; }
    const std::optional<std::string>& adUnitID() const { return _adUnitID; }
    void setAdUnitID(std::optional<std::string> id) { _adUnitID = std::move(id); }
    std::shared_ptr<GADBannerViewDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<GADBannerViewDelegate> d) { _delegate = std::move(d); }
    std::shared_ptr<UIViewController> rootViewController() const { return _rootViewController.lock(); }
    void setRootViewController(std::weak_ptr<UIViewController> vc) { _rootViewController = std::move(vc); }

    void loadRequest(std::shared_ptr<GADRequest> request);
    const std::shared_ptr<GADRequest>& lastRequest() const { return _request; }

    // The outcomes of a load (the client's own, or a test's).
    void didLoad(const AdCreative& creative);
    void didFail(const NSError& error);
    // A click leaves the application for the desktop browser.
    void userClicked();

private:
    GADAdSize _adSize;
    std::optional<std::string> _adUnitID;
    std::weak_ptr<GADBannerViewDelegate> _delegate;
    std::weak_ptr<UIViewController> _rootViewController;
    std::shared_ptr<GADRequest> _request;
};
