#pragma once
// The social compose screen for Twitter and Facebook: the text (editable) and
// the attached address under the bar's "Cancel" and "Post". Posting hands the
// text and the address to the service's web share page in the desktop
// browser; once the browser has it the completion handler hears "done"
// (cancelling: "cancelled"). A page that reached no browser ends the screen
// as cancelled, says so in an alert and in the log. Without a handler the
// screen dismisses itself. The service is available when addresses can be
// handed to a browser; tests switch that.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Services/Social/ComposeViewController.h"
#include "UIKit/UITextView.h"

inline constexpr std::string_view SLServiceTypeTwitter = "com.apple.social.twitter";
inline constexpr std::string_view SLServiceTypeFacebook = "com.apple.social.facebook";

enum SLComposeViewControllerResult : long {
    SLComposeViewControllerResultCancelled = 0,
    SLComposeViewControllerResultDone = 1,
};

class SLComposeViewController : public ComposeViewController {
public:
    using CompletionHandler = std::function<void(SLComposeViewControllerResult)>;

    static bool isAvailableForServiceType(std::string_view serviceType);
    // Nothing for an unknown service.
    static std::shared_ptr<SLComposeViewController> composeViewControllerForServiceType(std::string_view serviceType);
    // Tests: forces the availability of every service (nothing: as the desktop has it).
    static void setAvailabilityOverride(std::optional<bool> available);
    // The web share page that a post of this text and address opens.
    static std::string sharePageURL(std::string_view serviceType, const std::string& text,
                                    const std::vector<std::string>& urls);

    explicit SLComposeViewController(std::string serviceType);

    const std::string& serviceType() const { return _serviceType; }
    bool setInitialText(const std::string& text);
    bool addURL(const std::string& url);
    void setCompletionHandler(CompletionHandler handler) { _completion = std::move(handler); }
    // The text as it stands (edited or not), and the attached addresses.
    std::string text() const;
    const std::vector<std::string>& urls() const { return _urls; }

    void buildContent(UIView& content) override;
    void cancelButtonTapped() override;
    void actionButtonTapped() override;

private:
    void finish(SLComposeViewControllerResult result);
    void handOffEnded(bool handedOver, const std::string& failure);

    std::string _serviceType;
    std::string _initialText;
    std::vector<std::string> _urls;
    CompletionHandler _completion;
    std::shared_ptr<UITextView> _textView;
    std::shared_ptr<UILabel> _urlLabel;
    bool _finished = false;
    bool _posting = false;  // the share page is on its way to the browser
};
