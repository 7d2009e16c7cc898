/*
 * Fetches ad pictures over HTTP from a configurable host and turns them into tappable buttons and
 * a full-screen overlay. When tests switch scripting on, loadCreative queues each request.
 * Otherwise it builds the ad address and fetches it with cookies off and a body cap. It then
 * decodes the picture on a global queue within a pixel budget and hands the result back on the
 * main queue. The host string is kept under a mutex. The scripting flag and the queue of waiting
 * loads are plain globals, and registered global-state resets clear all of them.
 */
#include "Services/Ads/AdServer.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <mutex>

#include "Foundation/Dispatch.h"
#include "Foundation/NSLog.h"
#include "Foundation/Singleton.h"
#include "Network/HTTPClient.h"
#include "Network/URLOpener.h"
#include "Network/URLUtilities.h"
#include "UIKit/CGContext.h"
#include "UIKit/ImageDecoder.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIView.h"

namespace {

// Seconds allowed for one creative request.
constexpr double kAdCreativeTimeout = 20;

std::mutex gAdHostMutex;
std::optional<std::string> gAdHost;

struct ScriptedAdLoad {
    AdServer::PendingLoad load;
    AdServer::Completion completion;
};
bool gAdLoadsScripted = false;
std::deque<ScriptedAdLoad> gAdLoadsPending;

// At the settings reset the host, the scripting flag and the waiting loads are all dropped. At the
// state reset below only the waiting loads go, and their completions are never called.
const GlobalStateReset kAdHostReset(ResetStage::Settings, [] {
    {
        std::lock_guard lock(gAdHostMutex);
        gAdHost.reset();
    }
    gAdLoadsScripted = false;
    gAdLoadsPending.clear();
});
// Loads still waiting belong to the application that asked for them.
const GlobalStateReset kAdLoadsReset(ResetStage::State, [] { gAdLoadsPending.clear(); });

// A banner is drawn at its size; a full-screen creative fits the window in
// either orientation. Pixels of the main screen.
detail::DecodeBudget creativeBudget(AdFormat format, CGSize size) {
    // Example at scale 2: a 320x50 banner allows 640x100 pixels, while a 320x480 interstitial
    // allows 960x960 so that either orientation fits. The max with 1 keeps a zero size from giving
    // a zero budget.
    const double scale = UIScreen::mainScreen()->scale();
    double w = std::max(1.0, size.width * scale), h = std::max(1.0, size.height * scale);
    if (format == AdFormat::Interstitial) w = h = std::max(w, h);
    detail::DecodeBudget budget;
    budget.maxWidth = static_cast<std::size_t>(std::ceil(w));
    budget.maxHeight = static_cast<std::size_t>(std::ceil(h));
    return budget;
}

const char* adFormatName(AdFormat format) { return format == AdFormat::Banner ? "banner" : "interstitial"; }

void deliverCreative(AdServer::Completion completion, std::optional<AdCreative> creative,
                     std::optional<NSError> error) {
    // Failures known at once are posted rather than called, so the completion never runs inside
    // loadCreative's caller.
    dispatch_async(dispatch_get_main_queue(), [completion = std::move(completion), creative = std::move(creative),
                                               error = std::move(error)] { completion(creative, error); });
}

}  // namespace

bool AdServer::setAdHost(std::optional<std::string> root) {
    if (root) {
        auto parts = URLParse(*root);
        if (!URLIsHTTP(*root) || !parts || parts->host.empty()) return false;
        while (!root->empty() && root->back() == '/') root->pop_back();
    }
    std::lock_guard lock(gAdHostMutex);
    gAdHost = std::move(root);
    return true;
}

std::optional<std::string> AdServer::adHost() {
    std::lock_guard lock(gAdHostMutex);
    return gAdHost;
}

NSError AdServer::error(long code, const std::string& description) {
    return NSError::make(std::string(kAdErrorDomain), code, {{NSLocalizedDescriptionKey, description}});
}

void AdServer::loadCreative(const std::string& network, const std::optional<std::string>& identifier, AdFormat format,
                            CGSize size, Completion completion) {
    // Without a completion nothing is fetched or queued.
    if (!completion) return;
    // Scripted loads skip the host and identifier checks and are recorded exactly as given.
    if (gAdLoadsScripted) {
        gAdLoadsPending.push_back({{network, identifier, format, size}, std::move(completion)});
        return;
    }
    // The host is checked before the identifier, so with no host a missing identifier still
    // reports kAdErrorNoFill.
    auto host = adHost();
    if (!host) {
        deliverCreative(std::move(completion), std::nullopt, error(kAdErrorNoFill, "No ad to show"));
        return;
    }
    if (!identifier || identifier->empty()) {
        deliverCreative(std::move(completion), std::nullopt, error(kAdErrorInvalidIdentifier, "No ad identifier"));
        return;
    }
    const std::string url =
        *host + "/ads/" + URLPercentEncode(network) + "/" + adFormatName(format) + "?" +
        URLQueryString(
            {{"id", *identifier}, {"w", static_cast<long>(size.width)}, {"h", static_cast<long>(size.height)}});
    auto client = HTTPClient::clientWithBaseURL(*host);
    client->requestSettings().HTTPShouldHandleCookies = false;
    auto request = client->requestSettings().requestWithMethod("GET", url);
    request.timeoutInterval = kAdCreativeTimeout;
    // The body is capped at the decoder's image size limit.
    request.maximumBodySize = detail::kMaxImageBytes;
    client->dataTaskWithRequest(std::move(request), [completion = std::move(completion),
                                                     budget = creativeBudget(format, size)](const HTTPResult& result) {
        if (result.error) {
            completion(std::nullopt, error(kAdErrorNoFill, result.error->localizedDescription()));
            return;
        }
        // A click address that is not http(s) with a host becomes empty, which creativeButton
        // treats as leading nowhere.
        auto click = result.response.allHeaderFields.valueForKey("X-Ad-Click").value_or("");
        // Decoded off the main thread, which keeps drawing meanwhile.
        dispatch_async(dispatch_get_global_queue(),
                       [completion, budget, body = result.body, click = URLIsHTTP(click) ? click : std::string()] {
                           // The picture is decoded at scale 1 within the budget. A body that does
                           // not decode gives null and so kAdErrorInvalidCreative.
                           auto image = UIImage::imageWithData(body, 1, budget);
                           dispatch_async(dispatch_get_main_queue(), [completion, image, click] {
                               if (!image)
                                   completion(std::nullopt, error(kAdErrorInvalidCreative, "The ad is not a picture"));
                               else
                                   completion(AdCreative{image, click}, std::nullopt);
                           });
                       });
    });
}

void AdServer::setScripted(bool scripted) {
    gAdLoadsScripted = scripted;
    // Switching scripting off drops the waiting loads without calling their completions.
    if (!scripted) gAdLoadsPending.clear();
}

bool AdServer::scripted() { return gAdLoadsScripted; }

std::vector<AdServer::PendingLoad> AdServer::pendingLoads() {
    std::vector<PendingLoad> loads;
    for (const auto& p : gAdLoadsPending) loads.push_back(p.load);
    return loads;
}

bool AdServer::completeNextLoad(std::optional<AdCreative> creative, std::optional<NSError> error) {
    if (gAdLoadsPending.empty()) return false;
    auto next = std::move(gAdLoadsPending.front());
    gAdLoadsPending.pop_front();
    // Loads complete oldest first. With neither a creative nor an error, a no-fill error is
    // supplied, so the completion always gets one of the two. The completion is called directly,
    // on the caller's thread.
    if (!creative && !error) error = AdServer::error(kAdErrorNoFill, "No ad to show");
    next.completion(std::move(creative), std::move(error));
    return true;
}

AdCreative AdServer::testCreative(const std::string& clickURL) {
    // Draws a 32x8 opaque picture at scale 1 in one solid colour, so a creative exists without any
    // network.
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(32, 8), true, 1);
    auto context = UIGraphicsGetCurrentContext();
    CGContextSetFillColorWithColor(context, UIColor::colorWithHexString("ffc801"));
    context->fillRect(CGRectMake(0, 0, 32, 8));
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return AdCreative{image, clickURL};
}

std::shared_ptr<UIButton> AdServer::creativeButton(const AdCreative& creative, CGRect frame,
                                                   std::function<void()> onClick) {
    auto button = std::make_shared<UIButton>(frame);
    button->setBackgroundImage(creative.image, UIControlStateNormal);
    button->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    // A tap runs onClick first and only then opens the address. An empty address opens nothing.
    button->addTarget(
        button.get(),
        [onClick = std::move(onClick), url = creative.clickURL](UIControl&) {
            if (onClick) onClick();
            if (!url.empty()) URLOpener::openURL(url);
        },
        UIControlEventTouchUpInside);
    return button;
}

namespace {

// The full-screen ad: the creative as large as fits with a margin, keeping
// its proportions, and "Close" at the top right, laid out for the view's size
// whenever it changes (a turn of the device), as a fresh ad of that size is.
class InterstitialView : public UIView {
public:
    // _picture is the creative's size in points, or zero when it has no image.
    InterstitialView(CGRect frame, CGSize picture) : UIView(frame), _picture(picture) {}

    void setParts(std::shared_ptr<UIButton> creative, std::shared_ptr<UIButton> close) {
        _creative = std::move(creative);
        _close = std::move(close);
        addSubview(_creative);
        addSubview(_close);
        // The parts start with zero frames, so they are laid out once here.
        layoutSubviews();
    }

    void layoutSubviews() override {
        static constexpr CGFloat kMargin = 20, kBar = 44;
        const CGSize size = bounds().size;
        // Example: in a 400x300 view a 320x480 picture gets room 360x216 and scale min(1.125,
        // 0.45) = 0.45. It then shows at 144x216, placed at x 128 and y 64, below the 44-point
        // bar. With no picture size the room itself is used, giving scale 1. The max with 0 keeps
        // a view smaller than its margins from giving a negative size.
        const CGSize room = CGSizeMake(size.width - 2 * kMargin, size.height - 2 * kMargin - kBar);
        const CGSize picture = _picture.width > 0 && _picture.height > 0 ? _picture : room;
        const CGFloat scale = std::max<CGFloat>(0, std::min(room.width / picture.width, room.height / picture.height));
        const CGSize shown = CGSizeMake(picture.width * scale, picture.height * scale);
        if (_creative)
            _creative->setFrame(CGRectMake((size.width - shown.width) / 2,
                                           kBar + (size.height - kBar - shown.height) / 2, shown.width, shown.height));
        // Close sits inside the top bar, 90 points from the right edge.
        if (_close) _close->setFrame(CGRectMake(size.width - 90, 4, 80, 36));
    }

private:
    CGSize _picture;
    std::shared_ptr<UIButton> _creative, _close;
};

}  // namespace

std::shared_ptr<UIView> AdInterstitialOverlay::show(UIView& host, const AdCreative& creative,
                                                    std::function<void()> onClick, std::function<void()> onClose) {
    auto overlay =
        std::make_shared<InterstitialView>(host.bounds(), creative.image ? creative.image->size() : CGSizeZero);
    overlay->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    overlay->setBackgroundColor(UIColor::colorWithRed(0, 0, 0, 0.85));
    // The client removes the overlay when it is clicked or closed.
    auto creativeView = AdServer::creativeButton(creative, CGRectZero, std::move(onClick));
    // creativeButton makes the button flexible, but layoutSubviews places it here, so autoresizing
    // is turned off.
    creativeView->setAutoresizingMask(UIViewAutoresizingNone);
    auto close = std::make_shared<UIButton>(CGRectZero);
    close->setTitle("Close", UIControlStateNormal);
    close->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
    close->addTarget(
        close.get(),
        [onClose = std::move(onClose)](UIControl&) {
            if (onClose) onClose();
        },
        UIControlEventTouchUpInside);
    overlay->setParts(std::move(creativeView), std::move(close));
    host.addSubview(overlay);
    // The overlay is returned so the client can remove it.
    return overlay;
}
