#pragma once
// Sends a mail through the platform's mail composer and reports the outcome
// to a completion: 0 cancelled or no mail client, 1 saved, 2 sent, 3 failed
// or no presenter. The class itself is the composer's delegate; the last
// request's completion stays stored until the next request replaces it.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Services/Mail/MFMailComposeViewController.h"

class UIViewController;

class EmailSender {
public:
    using Completion = std::function<void(long result)>;

    static void sendEmailForRecipients(const std::vector<std::string>& recipients, const std::string& subject,
                                       const std::string& body, const std::shared_ptr<UIViewController>& presenter,
                                       Completion completion);
    // The composer's delegate call.
    static void mailComposeControllerDidFinishWithResult(MFMailComposeViewController& controller,
                                                         MFMailComposeResult result,
                                                         const std::optional<NSError>& error);
};
