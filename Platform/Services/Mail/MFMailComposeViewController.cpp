/*
 * The mail compose screen, built on the shared compose screen. The message lives in the stored
 * fields until buildContent creates the text fields; after that, the getters read what is typed.
 * Send disables both bar buttons and hands the message to the mail client. When the hand-off ends
 * it clears _sending and finishes once, as sent or failed. Cancel finishes as cancelled unless a
 * send is under way. The can-send answer comes from a test override when one is set, else from the
 * URL opener.
 */
#include "Services/Mail/MFMailComposeViewController.h"

#include <mutex>

#include "Foundation/NSError.h"
#include "Foundation/NSLog.h"
#include "Foundation/Singleton.h"
#include "Network/URLOpener.h"

namespace {

struct MailAvailability {
    std::mutex mutex;
    std::optional<bool> forced;
};

MailAvailability& mailAvailability() {
    static MailAvailability a;
    return a;
}

const GlobalStateReset kMailAvailabilityReset(ResetStage::Settings, [] {
    std::lock_guard lock(mailAvailability().mutex);
    mailAvailability().forced.reset();
});

std::string joined(const std::vector<std::string>& list) {
    std::string out;
    // Example: {"ann", "bob"} gives "ann, bob"; an empty list gives an empty string.
    for (const auto& item : list) out += (out.empty() ? "" : ", ") + item;
    return out;
}

std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> out;
    std::string item;
    auto flush = [&] {
        auto first = item.find_first_not_of(" \t");
        auto last = item.find_last_not_of(" \t");
        if (first != std::string::npos) out.push_back(item.substr(first, last - first + 1));
        item.clear();
    };
    // Commas and semicolons both end an item. Spaces and tabs around each item are trimmed and
    // blank items dropped, so " ann ;bob,, " gives {"ann", "bob"}.
    for (char c : text) {
        if (c == ',' || c == ';')
            flush();
        else
            item += c;
    }
    flush();
    return out;
}

std::shared_ptr<UILabel> caption(const std::string& text, CGFloat y) {
    auto label = std::make_shared<UILabel>(CGRectMake(15, y, 70, 44));
    label->setText(text);
    label->setFont(UIFont::fontWithName("HelveticaNeue", 15));
    label->setTextColor(UIColor::colorWithHexString("8e8e93"));
    return label;
}

}  // namespace

bool MFMailComposeViewController::canSendMail() {
    {
        std::lock_guard lock(mailAvailability().mutex);
        // The lock covers only the override; the URL opener is asked outside it.
        if (mailAvailability().forced) return *mailAvailability().forced;
    }
    return URLOpener::canSendMail();
}

void MFMailComposeViewController::setCanSendMailOverride(std::optional<bool> can) {
    std::lock_guard lock(mailAvailability().mutex);
    mailAvailability().forced = can;
}

MFMailComposeViewController::MFMailComposeViewController() : ComposeViewController("New Message", "Send") {}

void MFMailComposeViewController::setToRecipients(std::vector<std::string> recipients) {
    _to = std::move(recipients);
    if (_toField) _toField->setText(joined(_to));
}

void MFMailComposeViewController::setSubject(std::string subject) {
    _subject = std::move(subject);
    if (_subjectField) _subjectField->setText(_subject);
}

void MFMailComposeViewController::setMessageBody(std::string body, bool isHTML) {
    _body = std::move(body);
    _isHTML = isHTML;
    if (_bodyView) _bodyView->setText(_body);
}

std::vector<std::string> MFMailComposeViewController::toRecipients() const {
    // Once the fields exist the typed text wins, so edits made after setToRecipients are what gets
    // sent.
    return _toField ? split(_toField->text()) : _to;
}

std::string MFMailComposeViewController::subject() const { return _subjectField ? _subjectField->text() : _subject; }

std::string MFMailComposeViewController::messageBody() const { return _bodyView ? _bodyView->text() : _body; }

void MFMailComposeViewController::buildContent(UIView& content) {
    const CGFloat width = content.width();
    // Hairlines start 15 points in, like the captions, and stretch with the width.
    auto line = [&](CGFloat y) {
        auto hairline = std::make_shared<UIView>(CGRectMake(15, y, width - 15, 0.5));
        hairline->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
        hairline->setBackgroundColor(UIColor::colorWithHexString("c8c7cc"));
        content.addSubview(hairline);
    };
    content.addSubview(caption("To:", 0));
    _toField = std::make_shared<UITextField>(CGRectMake(85, 0, width - 100, 44));
    _toField->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    _toField->setText(joined(_to));
    content.addSubview(_toField);
    line(44);
    // Rows are 44 points high with a 0.5-point hairline between them. The second row starts at
    // 44.5 and its hairline sits at 88.5. The body begins at 96 and stops 8 points above the
    // bottom.
    content.addSubview(caption("Subject:", 44.5));
    _subjectField = std::make_shared<UITextField>(CGRectMake(85, 44.5, width - 100, 44));
    _subjectField->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    _subjectField->setText(_subject);
    content.addSubview(_subjectField);
    line(88.5);
    _bodyView = std::make_shared<UITextView>(CGRectMake(10, 96, width - 20, content.height() - 104));
    _bodyView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    _bodyView->setFont(UIFont::fontWithName("HelveticaNeue", 17));
    _bodyView->setText(_body);
    content.addSubview(_bodyView);
}

void MFMailComposeViewController::finish(MFMailComposeResult result, std::optional<NSError> error) {
    // Finishes at most once, so later taps or a late hand-off answer do nothing. With a delegate,
    // dismissing is left to it; without one, the screen dismisses itself.
    if (_finished) return;
    _finished = true;
    if (auto d = mailComposeDelegate())
        d->mailComposeControllerDidFinishWithResult(*this, result, error);
    else
        dismissViewControllerAnimated(true);
}

void MFMailComposeViewController::cancelButtonTapped() {
    if (!_sending) finish(MFMailComposeResultCancelled, std::nullopt);
}

void MFMailComposeViewController::actionButtonTapped() {
    if (_finished || _sending) return;
    _sending = true;
    setBarButtonsEnabled(false);
    // The callback holds only a weak pointer, so a controller released before the hand-off ends is
    // left alone.
    std::weak_ptr<MFMailComposeViewController> weak =
        std::static_pointer_cast<MFMailComposeViewController>(sharedController());
    URLOpener::sendMail(
        {toRecipients(), subject(), messageBody()}, [weak](bool handedOver, const std::string& failure) {
            auto self = weak.lock();
            if (!self) return;
            // Cleared before finish, so the screen is no longer marked as sending when the
            // delegate hears the result.
            self->_sending = false;
            if (handedOver) return self->finish(MFMailComposeResultSent, std::nullopt);
            PLog("MFMailComposeViewController", "the message did not reach the mail client ({})", failure);
            self->finish(
                MFMailComposeResultFailed,
                NSError::make(MFMailComposeErrorDomain, MFMailComposeErrorCodeSendFailed,
                              {{NSLocalizedDescriptionKey, "The message could not be handed to the mail client."}}));
        });
}
