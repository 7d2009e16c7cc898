#pragma once
// The mail compose screen: recipients, subject and body (plain text) under
// the bar's "Cancel" and "Send". Sending hands the message to the desktop's
// mail client; once it has it the delegate hears "sent", or "failed" when the
// hand-off did not happen (the client could not start or gave up);
// cancelling gives "cancelled". Mail can be sent when a mail client can be
// reached; tests switch that.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Services/Social/ComposeViewController.h"
#include "UIKit/UITextField.h"
#include "UIKit/UITextView.h"

struct NSError;

enum MFMailComposeResult : long {
    MFMailComposeResultCancelled = 0,
    MFMailComposeResultSaved = 1,
    MFMailComposeResultSent = 2,
    MFMailComposeResultFailed = 3,
};

inline constexpr const char* MFMailComposeErrorDomain = "MFMailComposeErrorDomain";
inline constexpr long MFMailComposeErrorCodeSendFailed = 1;

class MFMailComposeViewController;

class MFMailComposeViewControllerDelegate {
public:
    virtual ~MFMailComposeViewControllerDelegate() = default;
    virtual void mailComposeControllerDidFinishWithResult(MFMailComposeViewController&, MFMailComposeResult,
                                                          const std::optional<NSError>&) {}
};

class MFMailComposeViewController : public ComposeViewController {
public:
    static bool canSendMail();
    // Tests: forces the answer of canSendMail (nothing: as the desktop has it).
    static void setCanSendMailOverride(std::optional<bool> can);

    MFMailComposeViewController();

    void setToRecipients(std::vector<std::string> recipients);
    void setSubject(std::string subject);
    void setMessageBody(std::string body, bool isHTML);
    void setMailComposeDelegate(std::weak_ptr<MFMailComposeViewControllerDelegate> d) { _delegate = std::move(d); }
    std::shared_ptr<MFMailComposeViewControllerDelegate> mailComposeDelegate() const { return _delegate.lock(); }

    // The message as it stands (edited or not).
    std::vector<std::string> toRecipients() const;
    std::string subject() const;
    std::string messageBody() const;
    bool isHTML() const { return _isHTML; }

    void buildContent(UIView& content) override;
    void cancelButtonTapped() override;
    void actionButtonTapped() override;

private:
    void finish(MFMailComposeResult result, std::optional<NSError> error);

    std::vector<std::string> _to;
    std::string _subject, _body;
    bool _isHTML = false;
    bool _finished = false;
    bool _sending = false;  // the message is on its way to the mail client
    std::weak_ptr<MFMailComposeViewControllerDelegate> _delegate;
    std::shared_ptr<UITextField> _toField, _subjectField;
    std::shared_ptr<UITextView> _bodyView;
};
