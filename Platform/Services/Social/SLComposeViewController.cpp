/*
 * The social compose screen for Twitter and Facebook. Text and URLs may be set only before the
 * view loads. Post builds the service's share page from the current text and the first URL, then
 * opens it through the URL opener. The end of the hand-off finishes the screen once: done when
 * handed over, else cancelled with an alert. Availability comes from a test override when one is
 * set, else from whether URLs can be opened.
 */
#include "Services/Social/SLComposeViewController.h"

#include <mutex>

#include "Foundation/NSLog.h"
#include "Foundation/Singleton.h"
#include "Network/URLOpener.h"
#include "Network/URLUtilities.h"
#include "UIKit/UIAlertView.h"

namespace {

struct Availability {
    std::mutex mutex;
    std::optional<bool> forced;
};

Availability& availability() {
    static Availability a;
    return a;
}

const GlobalStateReset kAvailabilityReset(ResetStage::Settings, [] {
    std::lock_guard lock(availability().mutex);
    availability().forced.reset();
});

bool knownService(std::string_view type) { return type == SLServiceTypeTwitter || type == SLServiceTypeFacebook; }

// Only Twitter is tested for; every other type is named Facebook.
std::string serviceName(std::string_view type) { return type == SLServiceTypeTwitter ? "Twitter" : "Facebook"; }

}  // namespace

bool SLComposeViewController::isAvailableForServiceType(std::string_view serviceType) {
    // Unknown service types are never available, whatever the override says.
    if (!knownService(serviceType)) return false;
    {
        std::lock_guard lock(availability().mutex);
        if (availability().forced) return *availability().forced;
    }
    return URLOpener::canOpenURLs();
}

void SLComposeViewController::setAvailabilityOverride(std::optional<bool> available) {
    std::lock_guard lock(availability().mutex);
    availability().forced = available;
}

std::shared_ptr<SLComposeViewController> SLComposeViewController::composeViewControllerForServiceType(
    std::string_view serviceType) {
    if (!knownService(serviceType)) return nullptr;
    return std::make_shared<SLComposeViewController>(std::string(serviceType));
}

std::string SLComposeViewController::sharePageURL(std::string_view serviceType, const std::string& text,
                                                  const std::vector<std::string>& urls) {
    // Only the first URL is shared; with none, it is an empty string.
    const std::string url = urls.empty() ? std::string() : urls.front();
    if (serviceType == SLServiceTypeTwitter) {
        std::string page = "https://twitter.com/intent/tweet?text=" + URLPercentEncode(text);
        // Twitter's page omits the url parameter when there is no URL. Facebook's page always
        // carries u, empty or not, followed by the text as quote.
        if (!url.empty()) page += "&url=" + URLPercentEncode(url);
        return page;
    }
    return "https://www.facebook.com/sharer/sharer.php?u=" + URLPercentEncode(url) + "&quote=" + URLPercentEncode(text);
}

SLComposeViewController::SLComposeViewController(std::string serviceType)
    : ComposeViewController(serviceName(serviceType), "Post"), _serviceType(std::move(serviceType)) {}

bool SLComposeViewController::setInitialText(const std::string& text) {
    // As on the device: only before the screen is shown.
    if (isViewLoaded()) return false;
    _initialText = text;
    return true;
}

bool SLComposeViewController::addURL(const std::string& url) {
    // A URL is refused once the view is loaded or when URLIsHTTP rejects it. Refused URLs are not
    // stored.
    if (isViewLoaded() || !URLIsHTTP(url)) return false;
    _urls.push_back(url);
    return true;
}

std::string SLComposeViewController::text() const { return _textView ? _textView->text() : _initialText; }

void SLComposeViewController::buildContent(UIView& content) {
    _textView = std::make_shared<UITextView>(CGRectMake(10, 8, content.width() - 20, 150));
    _textView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    _textView->setFont(UIFont::fontWithName("HelveticaNeue", 17));
    _textView->setText(_initialText);
    content.addSubview(_textView);
    _urlLabel = std::make_shared<UILabel>(CGRectMake(15, 166, content.width() - 30, 22));
    _urlLabel->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    _urlLabel->setFont(UIFont::fontWithName("HelveticaNeue", 14));
    _urlLabel->setTextColor(UIColor::colorWithHexString("8e8e93"));
    // The label shows only the first URL, the one the share page carries.
    _urlLabel->setText(_urls.empty() ? std::string() : _urls.front());
    content.addSubview(_urlLabel);
}

void SLComposeViewController::finish(SLComposeViewControllerResult result) {
    // Finishes at most once. With a completion set, dismissing is left to it; otherwise the screen
    // dismisses itself.
    if (_finished) return;
    _finished = true;
    if (_completion)
        _completion(result);
    else
        dismissViewControllerAnimated(true);
}

void SLComposeViewController::cancelButtonTapped() {
    // Cancel is ignored while the share page is being handed over.
    if (!_posting) finish(SLComposeViewControllerResultCancelled);
}

void SLComposeViewController::actionButtonTapped() {
    if (_finished || _posting) return;
    _posting = true;
    setBarButtonsEnabled(false);
    // A weak pointer keeps the pending hand-off from reaching a controller that is already
    // released.
    std::weak_ptr<SLComposeViewController> weak = std::static_pointer_cast<SLComposeViewController>(sharedController());
    URLOpener::openURL(sharePageURL(_serviceType, text(), _urls), [weak](bool handedOver, const std::string& failure) {
        if (auto self = weak.lock()) self->handOffEnded(handedOver, failure);
    });
}

void SLComposeViewController::handOffEnded(bool handedOver, const std::string& failure) {
    // Cleared first, then finish. A failed hand-off ends as cancelled and then shows an alert
    // naming the service.
    _posting = false;
    if (handedOver) return finish(SLComposeViewControllerResultDone);
    // Nothing was posted: never a success.
    PLog("SLComposeViewController", "the share page did not reach a browser ({}); the post ends as cancelled", failure);
    finish(SLComposeViewControllerResultCancelled);
    UIAlertView::showWithTitle(serviceName(_serviceType), "The post could not be handed to the web browser.", "Ok", {},
                               nullptr);
}
