/*
 * Implements the ad view's load, click and close steps and the client object that drives them.
 * loadAd asks AdServer::loadCreative for a creative sized to the view (banner) or to the key
 * window (interstitial), and the answer goes to didLoad or didFail, which tell the delegate. A
 * banner draws its creative as a button subview whose click calls userClicked. An interstitial is
 * stored until showInterstitialAd lays it over a host view; the overlay's buttons call userClicked
 * and userClosed. Callers load first, then ask isInterstitialReadyForAdView before showing.
 */
#include "Services/Ads/InneractiveAdSDK.h"

#include "Foundation/Dispatch.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIViewController.h"
#include "UIKit/UIWindow.h"

// A banner starts at the standard 320x50 so loadAd can request at its bounds; an interstitial
// starts with a zero frame because it is shown through an overlay, not as its own view.
IaAdView::IaAdView(std::optional<std::string> appID, IaAdType adType, std::weak_ptr<InneractiveAdDelegate> delegate)
    : UIView(adType == IaAdTypeBanner ? CGRectMake(0, 0, 320, 50) : CGRectZero),
      _appID(std::move(appID)),
      _adType(adType),
      _delegate(std::move(delegate)) {
    setBackgroundColor(UIColor::clearColor());
}

void IaAdView::didLoad(const AdCreative& creative) {
    // Both types keep the creative: an interstitial needs it later for
    // isInterstitialReadyForAdView and showInterstitialAd.
    _creative = creative;
    if (_adType == IaAdTypeBanner) {
        while (!subviews().empty()) subviews().back()->removeFromSuperview();
        // The button's closure holds the view only weakly; the view owns the button, so a strong
        // capture would keep both alive forever.
        std::weak_ptr<IaAdView> weak = std::static_pointer_cast<IaAdView>(shared_from_this());
        addSubview(AdServer::creativeButton(creative, bounds(), [weak] {
            if (auto self = std::static_pointer_cast<IaAdView>(weak.lock())) self->userClicked();
        }));
    }
    // The delegate hears of the load only after the new button is in place.
    if (auto d = delegate()) d->InneractiveAdLoaded(*this);
}

void IaAdView::didFail(const NSError& error) {
    if (auto d = delegate()) d->InneractiveAdFailedWithError(error, *this);
}

void IaAdView::userClicked() {
    // Holds the view for the whole call, because userClosed removes the overlay whose buttons may
    // hold its last owners.
    auto self = std::static_pointer_cast<IaAdView>(shared_from_this());
    if (auto d = delegate()) {
        d->InneractiveAdClicked(*this);
        d->InneractiveAdAppShouldSuspend(*this);
    }
    // A click on an interstitial also dismisses it, so the delegate hears Clicked, Suspend and
    // then Dismissed.
    if (_adType == IaAdTypeInterstitial) userClosed();
    // The user comes back from the ad's destination.
    std::weak_ptr<UIView> weak = self;
    // Resume is reported on a later main-queue turn; a view released in between gets none.
    dispatch_async(dispatch_get_main_queue(), [weak] {
        auto view = std::static_pointer_cast<IaAdView>(weak.lock());
        if (!view) return;
        if (auto d = view->delegate()) d->InneractiveAdAppShouldResume(*view);
    });
}

void IaAdView::userClosed() {
    // With no overlay (a banner, or an interstitial already closed) nothing happens, so Dismissed
    // is reported at most once per show.
    auto overlay = _overlay.lock();
    if (!overlay) return;
    overlay->removeFromSuperview();
    _overlay.reset();
    if (auto d = delegate()) d->InneractiveInterstitialAdDismissed(*this);
}

InneractiveAdSDK& InneractiveAdSDK::sharedInstance() {
    // Function-local static: built on the first call and shared by every caller afterwards.
    static InneractiveAdSDK sdk;
    return sdk;
}

void InneractiveAdSDK::loadAd(const std::shared_ptr<IaAdView>& adView) {
    if (!adView) return;
    CGSize size = adView->bounds().size;
    if (adView->adType() == IaAdTypeInterstitial) {
        // Without a key window the request falls back to a 320x480 screen.
        size = CGSizeMake(320, 480);
        if (auto window = UIApplication::sharedApplication()->keyWindow()) size = window->bounds().size;
    }
    // An interstitial is held by the client until it answers; a banner by its superview.
    std::shared_ptr<IaAdView> keep = adView->adType() == IaAdTypeInterstitial ? adView : nullptr;
    std::weak_ptr<UIView> weak = adView;
    AdServer::loadCreative(kInneractiveNetworkName, adView->appID(),
                           adView->adType() == IaAdTypeBanner ? AdFormat::Banner : AdFormat::Interstitial, size,
                           [keep, weak](std::optional<AdCreative> creative, std::optional<NSError> error) {
                               // The held interstitial is used directly; a banner is looked up
                               // through its weak reference, and a released banner drops the
                               // answer.
                               auto view = keep ? keep : std::static_pointer_cast<IaAdView>(weak.lock());
                               if (!view) return;
                               // When no creative arrives the error is taken to be present.
                               creative ? view->didLoad(*creative) : view->didFail(*error);
                           });
}

void InneractiveAdSDK::rotateAdView(IaAdView& adView, UIInterfaceOrientation) {
    // The banner keeps its size; its holder centres it.
    adView.setNeedsLayout();
}

bool InneractiveAdSDK::isInterstitialReadyForAdView(const IaAdView& adView) const {
    // Ready means an interstitial with a creative that has not been shown; _shown is never reset
    // here, so each view shows at most once.
    return adView.adType() == IaAdTypeInterstitial && adView.creative() && !adView.interstitialShown();
}

void InneractiveAdSDK::showInterstitialAd(const std::shared_ptr<IaAdView>& adView) {
    if (!adView || !isInterstitialReadyForAdView(*adView)) return;
    auto delegate = adView->delegate();
    std::shared_ptr<UIView> host;
    // The host is the delegate's presenting controller's view, else the key window; with neither,
    // the call returns without marking the ad shown.
    if (auto presenter = delegate ? delegate->viewControllerForPresentingModalView() : nullptr)
        host = presenter->view();
    if (!host) host = UIApplication::sharedApplication()->keyWindow();
    if (!host) return;
    // Marked shown before WillShow, so the delegate sees isInterstitialReadyForAdView return false
    // during its callbacks.
    adView->_shown = true;
    if (delegate) delegate->InneractiveInterstitialAdWillShow(*adView);
    // The overlay's buttons keep the ad view alive while it is on screen.
    adView->_overlay = AdInterstitialOverlay::show(
        *host, *adView->creative(), [adView] { adView->userClicked(); }, [adView] { adView->userClosed(); });
    if (delegate) delegate->InneractiveInterstitialAdDidShow(*adView);
}
