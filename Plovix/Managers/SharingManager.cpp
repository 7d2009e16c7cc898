/*
 * Shares a text through the platform's composers: attemptPost checks that the service is
 * available, builds a composer with the text and productSiteURL, and presents it over
 * presentingScreen. attemptSendEmail appends the site address and hands the message to
 * EmailSender. A composer that cannot open ends in a "Sorry" alert, and a finished post brings a
 * success alert after a delay.
 */
#include "Managers/SharingManager.h"

#include "Constants/AppConstants.h"
#include "Constants/EnvironmentSettings.h"
#include "Foundation/Dispatch.h"
#include "Foundation/Singleton.h"
#include "Helpers/PresentingScreen.h"
#include "Network/URLUtilities.h"
#include "Services/Mail/MFMailComposeViewController.h"
#include "Services/Social/SLComposeViewController.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIViewController.h"
#include "Utilities/EmailSender.h"

namespace {

struct ServiceTexts {
    const char* unavailableMessage;
    const char* successTitle;
};

ServiceTexts textsFor(std::string_view serviceType) {
    // Any service type other than Twitter gets the Facebook texts.
    if (serviceType == SLServiceTypeTwitter)
        return {
            "You can't send a tweet right now, make sure your device has an internet connection and you have at "
            "least one Twitter account setup",
            "Twitter"};
    return {
        "You can't send a message right now, make sure your device has an internet connection and you have at "
        "least one Facebook account setup",
        "Facebook"};
}

void showAlert(const std::string& title, const std::string& message) {
    UIAlertView::showWithTitle(title, message, std::string("Ok"), {}, nullptr);
}

}  // namespace

// Walks the format once: the first "%@" takes the title and every later one the device, and any
// other '%' is copied as it is. "'%@' to my %@" with "Up" and "iPad" gives "'Up' to my iPad".
std::string formatSharingMessage(std::string_view format, const std::string& title, const std::string& device) {
    std::string out;
    int argument = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == '@') {
            out += argument++ == 0 ? title : device;
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

std::shared_ptr<SharingManager> SharingManager::shared() { return SharedInstance<SharingManager>::get(); }

std::string SharingManager::productSiteURL() {
    // An environment value that is not an http(s) address is ignored and the default is used.
    if (auto env = environmentSetting(EnvironmentSetting::SiteURL); env && URLIsHTTP(*env)) return *env;
    return std::string(kProductSiteDefaultURL);
}

void SharingManager::attemptPostToTwitter(const std::string& text) { attemptPost(SLServiceTypeTwitter, text); }

void SharingManager::attemptPostToFacebook(const std::string& text) { attemptPost(SLServiceTypeFacebook, text); }

void SharingManager::attemptPost(std::string_view serviceType, const std::string& text) {
    const std::string message = text;
    const ServiceTexts texts = textsFor(serviceType);
    if (!SLComposeViewController::isAvailableForServiceType(serviceType)) {
        showAlert("Sorry", texts.unavailableMessage);
        return;
    }
    auto composer = SLComposeViewController::composeViewControllerForServiceType(serviceType);
    // The handler is stored in the composer, so it holds the composer weakly; a strong copy would
    // keep the composer alive through its own handler.
    std::weak_ptr<SLComposeViewController> weak = composer;
    const std::string successTitle = texts.successTitle;
    composer->setCompletionHandler([weak, successTitle](SLComposeViewControllerResult result) {
        if (auto c = weak.lock()) c->dismissViewControllerAnimated(true);
        // A cancelled post is dismissed without an alert; every other result counts as posted.
        if (result == SLComposeViewControllerResultCancelled) return;
        // kSuccessAlertDelay seconds turned into nanoseconds for dispatch_time, counted from now:
        // 1.0 gives 1000000000.
        dispatch_after(dispatch_time(0, static_cast<std::int64_t>(kSuccessAlertDelay * 1e9)), dispatch_get_main_queue(),
                       [successTitle] { showAlert(successTitle, "Posted successfully!"); });
    });
    composer->setInitialText(message);
    composer->addURL(productSiteURL());
    // The handler, text and address are set before presentation; with no presenting screen the
    // composer is built but never shown.
    if (auto root = presentingScreen()) root->presentViewController(composer, true);
}

void SharingManager::shareByIndex(long index, const std::string& text) {
    switch (index) {
        case 0:
            attemptPostToFacebook(text);
            break;
        case 1:
            attemptPostToTwitter(text);
            break;
        case 2:
            attemptSendEmail(text);
            break;
        default:
            break;
    }
}

void SharingManager::attemptSendEmail(const std::string& text) {
    // Without a mail client the composer cannot open: say so rather than do nothing.
    if (!MFMailComposeViewController::canSendMail()) {
        showAlert("Sorry", std::string(kMailUnavailableMessage));
        return;
    }
    // The text and the address are joined by one space, the message has no recipients, and the
    // composer's result is ignored.
    const std::string body = text + " " + productSiteURL();
    EmailSender::sendEmailForRecipients({}, std::string(kAppTitle), body, presentingScreen(), [](long) {});
}
