#pragma once
// The "inneractive" ad-network client: ad views (banner or interstitial)
// created with an application id and a delegate, each with an ad
// configuration that carries the user targeting, and the client's shared
// object that loads them, rotates them, and tells whether an interstitial is
// ready and shows it. Creatives come from the ad host (AdServer.h). Main
// thread only.
#include <memory>
#include <optional>
#include <string>

#include "Foundation/NSError.h"
#include "Services/Ads/AdServer.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UIView.h"

class UIViewController;
class IaAdView;

inline constexpr const char* kInneractiveNetworkName = "inneractive";

enum IaAdType : int { IaAdTypeBanner = 1, IaAdTypeInterstitial = 3 };

class InneractiveAdDelegate {
public:
    virtual ~InneractiveAdDelegate() = default;
    // The controller ads present from (nothing: the key window's root).
    virtual std::shared_ptr<UIViewController> viewControllerForPresentingModalView() { return nullptr; }
    virtual void InneractiveAdLoaded(IaAdView&) {}
    virtual void InneractiveDefaultAdLoaded(IaAdView&) {}
    virtual void InneractiveAdFailedWithError(const NSError&, IaAdView&) {}
    virtual void InneractiveAdWillResize(IaAdView&, CGRect) {}
    virtual void InneractiveAdDidResize(IaAdView&, CGRect) {}
    virtual void InneractiveAdDidExpand(IaAdView&, CGRect) {}
    virtual void InneractiveAdAppShouldSuspend(IaAdView&) {}
    virtual void InneractiveAdAppShouldResume(IaAdView&) {}
    virtual void InneractiveAdClicked(IaAdView&) {}
    virtual void InneractiveInterstitialAdWillShow(IaAdView&) {}
    virtual void InneractiveInterstitialAdDidShow(IaAdView&) {}
    virtual void InneractiveInterstitialAdDismissed(IaAdView&) {}
};

// The targeting an ad view's requests carry.
struct IaAdConfig {
    std::optional<std::string> userGender;  // "m" or "f"
    std::optional<int> userAge;
    struct Location {
        double latitude = 0, longitude = 0, accuracy = 0;
    };
    std::optional<Location> location;
    bool autoLocationData = false;
};

class IaAdView : public UIView {
public:
    IaAdView(std::optional<std::string> appID, IaAdType adType, std::weak_ptr<InneractiveAdDelegate> delegate);

    const std::optional<std::string>& appID() const { return _appID; }
    IaAdType adType() const { return _adType; }
    std::shared_ptr<InneractiveAdDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<InneractiveAdDelegate> d) { _delegate = std::move(d); }
    IaAdConfig& adConfig() { return _adConfig; }
    const IaAdConfig& adConfig() const { return _adConfig; }

    const std::optional<AdCreative>& creative() const { return _creative; }
    bool interstitialShown() const { return _shown; }

    // The outcomes of a load (the client's own, or a test's).
    void didLoad(const AdCreative& creative);
    void didFail(const NSError& error);
    void userClicked();
    void userClosed();

private:
    friend class InneractiveAdSDK;
    std::optional<std::string> _appID;
    IaAdType _adType;
    std::weak_ptr<InneractiveAdDelegate> _delegate;
    IaAdConfig _adConfig;
    std::optional<AdCreative> _creative;
    bool _shown = false;
    std::weak_ptr<UIView> _overlay;
};

class InneractiveAdSDK {
public:
    static InneractiveAdSDK& sharedInstance();

    void loadAd(const std::shared_ptr<IaAdView>& adView);
    void rotateAdView(IaAdView& adView, UIInterfaceOrientation orientation);
    bool isInterstitialReadyForAdView(const IaAdView& adView) const;
    // Shows a loaded interstitial over the delegate's presenting controller.
    void showInterstitialAd(const std::shared_ptr<IaAdView>& adView);
};
