/*
 * Keeps the running session in a file-level pointer and implements the banner and full-screen ads.
 * Each load asks AdServer::loadCreative for a creative and routes its answer to didLoad or
 * didFail, which call the handler blocks given to loadWithSuccessHandler; the banner also tells
 * its delegate. The banner draws its creative as a button that calls the click handler. The
 * full-screen ad keeps its creative until showAd lays it over the key window; the overlay's
 * buttons call userClicked and userClosed.
 */
#include "Services/Ads/RevMobAds.h"

#include "Foundation/Singleton.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIWindow.h"

namespace {

// The session that session() returns; each startSessionWithAppID replaces it.
std::shared_ptr<RevMobAds> gRevMobSession;

// Cleared at the State reset stage, so session() returns nothing afterwards until the next start.
const GlobalStateReset kRevMobSessionReset(ResetStage::State, [] { gRevMobSession.reset(); });

}  // namespace

std::shared_ptr<RevMobAds> RevMobAds::startSessionWithAppID(std::optional<std::string> appID) {
    // The previous session is released here unless a caller still holds it; views it created keep
    // their own copy of the id.
    gRevMobSession = std::make_shared<RevMobAds>(std::move(appID));
    return gRevMobSession;
}

std::shared_ptr<RevMobAds> RevMobAds::session() { return gRevMobSession; }

// ---- banner ----

RevMobBannerView::RevMobBannerView(std::optional<std::string> appID) : _appID(std::move(appID)) {
    setBackgroundColor(UIColor::clearColor());
}

// Each load replaces all three handlers. The view must be owned by a shared_ptr, because the load
// and the button both use shared_from_this.
void RevMobBannerView::loadWithSuccessHandler(SuccessHandler success, FailureHandler failure, ClickHandler click) {
    _success = std::move(success);
    _failure = std::move(failure);
    _click = std::move(click);
    std::weak_ptr<RevMobBannerView> weak = std::static_pointer_cast<RevMobBannerView>(shared_from_this());
    // A zero-width frame requests the default banner: a 0x0 frame asks for 320x50, a 468x60 frame
    // for 468x60.
    CGSize size = frame().size.width > 0 ? frame().size : CGSizeMake(320, 50);
    // Captured weakly, so a banner released before the answer gets no callbacks.
    AdServer::loadCreative(kRevMobNetworkName, _appID, AdFormat::Banner, size,
                           [weak](std::optional<AdCreative> creative, std::optional<NSError> error) {
                               auto self = std::static_pointer_cast<RevMobBannerView>(weak.lock());
                               if (!self) return;
                               creative ? self->didLoad(*creative) : self->didFail(*error);
                           });
}

void RevMobBannerView::didLoad(const AdCreative& creative) {
    // _loaded stays true even if a later reload fails.
    _loaded = true;
    while (!subviews().empty()) subviews().back()->removeFromSuperview();
    std::weak_ptr<RevMobBannerView> weak = std::static_pointer_cast<RevMobBannerView>(shared_from_this());
    addSubview(AdServer::creativeButton(creative, bounds(), [weak] {
        if (auto self = std::static_pointer_cast<RevMobBannerView>(weak.lock())) self->userClicked();
    }));
    // Pins the view while the handler runs, in case the handler drops the last owner.
    auto self = std::static_pointer_cast<RevMobBannerView>(shared_from_this());
    // The success handler runs before the delegate is told.
    if (_success) _success(*self);
    if (auto d = delegate()) d->revmobAdDidReceive();
}

void RevMobBannerView::didFail(const NSError& error) {
    auto self = std::static_pointer_cast<RevMobBannerView>(shared_from_this());
    if (_failure) _failure(*self, error);
    if (auto d = delegate()) d->revmobAdDidFailWithError(error);
}

void RevMobBannerView::userClicked() {
    if (_click) _click(*std::static_pointer_cast<RevMobBannerView>(shared_from_this()));
}

// ---- full-screen ad ----

void RevMobFullscreen::loadWithSuccessHandler(SuccessHandler success, FailureHandler failure, Handler click,
                                              Handler close) {
    _success = std::move(success);
    _failure = std::move(failure);
    _click = std::move(click);
    _close = std::move(close);
    CGSize size = CGSizeMake(320, 480);
    if (auto window = UIApplication::sharedApplication()->keyWindow()) size = window->bounds().size;
    // The load holds the ad until it answers, as the client keeps its own requests.
    auto keep = shared_from_this();
    AdServer::loadCreative(kRevMobNetworkName, _appID, AdFormat::Interstitial, size,
                           [keep](std::optional<AdCreative> creative, std::optional<NSError> error) {
                               creative ? keep->didLoad(*creative) : keep->didFail(*error);
                           });
}

void RevMobFullscreen::showAd() {
    // Shows only a loaded ad, and only once: _shown is never reset.
    if (!_creative || _shown) return;
    auto window = UIApplication::sharedApplication()->keyWindow();
    if (!window) return;
    _shown = true;
    // The overlay's buttons keep the ad alive while it is on screen.
    auto keep = shared_from_this();
    _overlay = AdInterstitialOverlay::show(
        *window, *_creative, [keep] { keep->userClicked(); }, [keep] { keep->userClosed(); });
}

void RevMobFullscreen::cancel() {
    // A load still in flight will store its creative, but with the handlers gone nothing is
    // reported.
    _success = nullptr;
    _failure = nullptr;
    _click = nullptr;
    _close = nullptr;
    // Takes down an overlay on screen; _shown stays true, so the ad cannot be shown again.
    if (auto overlay = _overlay.lock()) overlay->removeFromSuperview();
}

void RevMobFullscreen::didLoad(const AdCreative& creative) {
    _creative = creative;
    // Calls a copy of the handler, so it can call cancel or load again (replacing _success) while
    // it runs.
    if (auto success = _success) success(*this);
}

void RevMobFullscreen::didFail(const NSError& error) {
    if (auto failure = _failure) failure(*this, error);
}

void RevMobFullscreen::userClicked() {
    // A click removes the overlay and calls only the click handler; the close handler is not
    // called for it.
    if (auto overlay = _overlay.lock()) overlay->removeFromSuperview();
    if (auto click = _click) click();
}

void RevMobFullscreen::userClosed() {
    if (auto overlay = _overlay.lock()) overlay->removeFromSuperview();
    if (auto close = _close) close();
}
