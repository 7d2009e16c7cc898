#pragma once
// Sharing a title to Twitter, Facebook and e-mail: the text the details
// screens format, with the product web site's address attached (posts) or
// appended (mail), handed to the platform's composers over the window's root
// screen.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The share texts: the first "%@" is the title, the second the device ("iPhone", "iPad").
inline constexpr std::string_view kMovieSharingMessage =
    "I just downloaded the movie '%@' to my %@ for free. Plovix app in Cydia";
inline constexpr std::string_view kShowSharingMessage =
    "Download any episode of '%@' on your %@ for free. Plovix app in Cydia";
inline constexpr std::string_view kMusicSharingMessage =
    "All Music Videos of '%@' on your %@ for free. Plovix app in Cydia";

// The product web site's root page unless $PLOVIX_SITE_URL names another http(s) address.
inline constexpr std::string_view kProductSiteDefaultURL = "http://www.plovix-app.com/";

// The message of the alert when no mail client can take a message.
inline constexpr std::string_view kMailUnavailableMessage =
    "You can't send an e-mail right now, make sure a mail client is set up on this device";

// A share text: each "%@" in turn takes the title, then the device name.
std::string formatSharingMessage(std::string_view format, const std::string& title, const std::string& device);

class SharingManager {
public:
    static std::shared_ptr<SharingManager> shared();

    void attemptPostToTwitter(const std::string& text);
    void attemptPostToFacebook(const std::string& text);
    void attemptSendEmail(const std::string& text);
    // The share rows' order: 0 Facebook, 1 Twitter, 2 e-mail; any other index does nothing.
    void shareByIndex(long index, const std::string& text);

    // The address attached to every post and appended to every mail.
    static std::string productSiteURL();
    // Seconds from a post's end to its success alert.
    static constexpr double kSuccessAlertDelay = 1.0;

private:
    void attemptPost(std::string_view serviceType, const std::string& text);
};
