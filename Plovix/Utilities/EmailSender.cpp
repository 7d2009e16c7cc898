/*
 * Shows the system mail composer filled with recipients, subject and a plain-text body, and
 * reports how it ended to a stored completion. One shared state holds that completion and a single
 * delegate object, which forwards the composer's finish to the static handler. The handler calls
 * the stored completion and then dismisses the composer. A global reset at the State stage clears
 * the stored completion.
 */
#include "Utilities/EmailSender.h"

#include <mutex>

#include "Categories/UIDevice+Additions.h"
#include "Foundation/Singleton.h"
#include "UIKit/UIViewController.h"

namespace {

// The class as the composer's delegate.
class EmailSenderDelegate final : public MFMailComposeViewControllerDelegate {
public:
    void mailComposeControllerDidFinishWithResult(MFMailComposeViewController& controller, MFMailComposeResult result,
                                                  const std::optional<NSError>& error) override {
        EmailSender::mailComposeControllerDidFinishWithResult(controller, result, error);
    }
};

struct SenderState {
    EmailSender::Completion completion;
    std::shared_ptr<EmailSenderDelegate> delegate = std::make_shared<EmailSenderDelegate>();
};

SenderState& senderState() {
    static SenderState state;
    return state;
}

const GlobalStateReset kSenderReset(ResetStage::State, [] { senderState().completion = nullptr; });

}  // namespace

void EmailSender::sendEmailForRecipients(const std::vector<std::string>& recipients, const std::string& subject,
                                         const std::string& body, const std::shared_ptr<UIViewController>& presenter,
                                         Completion completion) {
    // With no presenter, the completion hears Failed at once, and the stored completion is left as
    // it was.
    if (!presenter) {
        if (completion) completion(MFMailComposeResultFailed);
        return;
    }
    // Only one completion is held, so a new request replaces the completion of any request still
    // open.
    senderState().completion = completion;
    if (!MFMailComposeViewController::canSendMail()) {
        // When mail cannot be sent, the caller hears Cancelled, not Failed.
        if (completion) completion(MFMailComposeResultCancelled);
        return;
    }
    auto composer = std::make_shared<MFMailComposeViewController>();
    composer->setToRecipients(recipients);
    // false: the body is plain text, not HTML.
    composer->setMessageBody(body, false);
    composer->setSubject(subject);
    composer->setMailComposeDelegate(senderState().delegate);
    if (isIPad()) composer->setModalPresentationStyle(UIModalPresentationFormSheet);
    presenter->presentViewController(composer, true);
}

void EmailSender::mailComposeControllerDidFinishWithResult(MFMailComposeViewController& controller,
                                                           MFMailComposeResult result, const std::optional<NSError>&) {
    // Calls a copy, which stays alive even if the completion replaces the stored one; the stored
    // completion is not cleared afterwards.
    if (auto completion = senderState().completion) completion(result);
    controller.dismissViewControllerAnimated(true);
}
