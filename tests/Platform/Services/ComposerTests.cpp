// The social and mail compose screens and their desktop hand-offs.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Foundation/Singleton.h"
#include "Network/URLOpener.h"
#include "Services/Mail/MFMailComposeViewController.h"
#include "Services/Social/SLComposeViewController.h"
#include "Support/PlovixTest.h"
#include "Support/ScopedEnv.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIApplication.h"

namespace fs = std::filesystem;

namespace {

// Stores each result the delegate receives, in order, and ignores the error.
class MailRecorder : public MFMailComposeViewControllerDelegate {
public:
    std::vector<MFMailComposeResult> results;
    void mailComposeControllerDidFinishWithResult(MFMailComposeViewController&, MFMailComposeResult result,
                                                  const std::optional<NSError>&) override {
        results.push_back(result);
    }
};

class ComposerTest : public PlovixTest {};

TEST_F(ComposerTest, PostingHandsTextAndAddressToTheServicesSharePage) {
    auto twitter = SLComposeViewController::composeViewControllerForServiceType(SLServiceTypeTwitter);
    // An unknown service type returns no controller.
    EXPECT_FALSE(SLComposeViewController::composeViewControllerForServiceType("com.example.other"));
    // The quote and ampersand in the text show up as %27 and %26 in the share URL.
    ASSERT_TRUE(twitter->setInitialText("Watch 'Up' & more"));
    EXPECT_FALSE(twitter->addURL("javascript:alert(1)"));
    ASSERT_TRUE(twitter->addURL("http://site.test/"));
    std::vector<SLComposeViewControllerResult> results;
    twitter->setCompletionHandler([&](SLComposeViewControllerResult r) { results.push_back(r); });
    twitter->loadViewIfNeeded();
    // Once loadViewIfNeeded has shown the screen, setInitialText refuses further changes.
    EXPECT_FALSE(twitter->setInitialText("too late"));  // as on the device, once shown
    EXPECT_EQ(twitter->titleLabel()->textOrEmpty(), "Twitter");
    twitter->actionButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    twitter->actionButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);  // posted once only
    EXPECT_FALSE(twitter->actionButton()->isEnabled());                                 // waiting for the browser
    // The completion is delivered on the main queue, so results stay empty until the queue is
    // drained.
    drainMainQueue();
    EXPECT_EQ(results, (std::vector<SLComposeViewControllerResult>{SLComposeViewControllerResultDone}));
    // Twitter's intent puts text first and url second, each percent-encoded, with spaces as %20.
    EXPECT_EQ(URLOpener::openedURLs(),
              (std::vector<std::string>{
                  "https://twitter.com/intent/tweet?text=Watch%20%27Up%27%20%26%20more&url=http%3A%2F%2F"
                  "site.test%2F"}));
    // Facebook's sharer takes u first and quote second, the reverse of Twitter's order.
    EXPECT_EQ(SLComposeViewController::sharePageURL(SLServiceTypeFacebook, "a b", {"http://s.test/"}),
              "https://www.facebook.com/sharer/sharer.php?u=http%3A%2F%2Fs.test%2F&quote=a%20b");

    // Cancel reports cancelled and hands nothing on.
    URLOpener::clearRecords();
    auto facebook = SLComposeViewController::composeViewControllerForServiceType(SLServiceTypeFacebook);
    facebook->setCompletionHandler([&](SLComposeViewControllerResult r) { results.push_back(r); });
    facebook->loadViewIfNeeded();
    facebook->cancelButtonTapped();
    // Tapping the action after cancel does nothing: results gains only the Cancelled entry, which
    // makes two in all.
    facebook->actionButtonTapped();
    drainMainQueue();
    EXPECT_EQ(results.back(), SLComposeViewControllerResultCancelled);
    EXPECT_EQ(results.size(), 2u);
    EXPECT_TRUE(URLOpener::openedURLs().empty());
}

// A post is done only once a browser has the share page. Where the hand-off
// fails (the opener refuses it, xdg-open cannot start or finds no browser)
// the screen ends as cancelled, with an alert and the reason in the log;
// xdg-open still running after the grace has started a browser that took it.
TEST_F(ComposerTest, APostIsDoneOnlyWhenABrowserHasTheSharePage) {
    const std::string bin = sandbox() + "/bin";
    fs::create_directories(bin);
    const std::string finished = sandbox() + "/finished";
    struct Case {
        std::string name;
        std::optional<bool> standIn;  // the opener replaced, with this answer; else xdg-open as below
        std::string script;           // xdg-open's body; empty: none on PATH
        double grace;                 // time passed before the outcome counts
        SLComposeViewControllerResult result;
        std::string logged;
    };
    const Case cases[] = {
        {"stand-in takes it", true, "", 0, SLComposeViewControllerResultDone, ""},
        {"stand-in fails", false, "", 0, SLComposeViewControllerResultCancelled, "the opener refused the address"},
        {"xdg-open opens it", std::nullopt, "exit 0", 0, SLComposeViewControllerResultDone, ""},
        {"xdg-open finds no browser", std::nullopt, "exit 3", 0, SLComposeViewControllerResultCancelled,
         "xdg-open exited with status 3"},
        {"xdg-open waits for the browser it started", std::nullopt, "sleep 0.3; touch '" + finished + "'",
         URLOpener::kHandOffGrace, SLComposeViewControllerResultDone, ""},
        {"no xdg-open", std::nullopt, "", 0, SLComposeViewControllerResultCancelled, "xdg-open could not be started"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With no script, PATH holds only the empty bin folder, so no xdg-open can be found.
        // Otherwise /bin and /usr/bin supply the sh, sleep and touch that the script uses.
        ScopedEnv path("PATH", c.script.empty() ? bin : bin + ":/usr/bin:/bin");
        log.clear();
        // Removes the previous case's script, so only this case's script, if any, is on PATH.
        fs::remove(bin + "/xdg-open");
        if (!c.script.empty()) {
            std::ofstream(bin + "/xdg-open") << "#!/bin/sh\n" << c.script << "\n";
            fs::permissions(bin + "/xdg-open", fs::perms::owner_all);
        }
        if (c.standIn)
            URLOpener::setHandler([taken = *c.standIn](const std::string&) { return taken; });
        else
            URLOpener::setHandler(nullptr);
        auto composer = SLComposeViewController::composeViewControllerForServiceType(SLServiceTypeFacebook);
        std::vector<SLComposeViewControllerResult> results;
        composer->setCompletionHandler([&](SLComposeViewControllerResult r) { results.push_back(r); });
        composer->loadViewIfNeeded();
        composer->actionButtonTapped();
        composer->cancelButtonTapped();  // ignored while the page is on its way
        if (c.grace > 0) {
            drainMainQueue();
            EXPECT_TRUE(results.empty());
            advance(c.grace);
            EXPECT_TRUE(runUntil([&] { return fs::exists(finished); }));  // the stand-in browser ends
        } else {
            EXPECT_TRUE(runUntil([&] { return !results.empty(); }));
        }
        EXPECT_EQ(results, (std::vector<SLComposeViewControllerResult>{c.result}));
        auto alerts = UIApplication::sharedApplication()->visibleAlertViews();
        if (c.result == SLComposeViewControllerResultDone) {
            EXPECT_TRUE(alerts.empty());
        } else {
            // A failed hand-off shows exactly one alert. Tapping it dismisses it, so the next case
            // begins with none visible.
            ASSERT_EQ(alerts.size(), 1u);
            EXPECT_EQ(alerts[0]->message(), "The post could not be handed to the web browser.");
            alerts[0]->tapButtonAtIndex(0);
            EXPECT_TRUE(log.contains(c.logged));
        }
    }
}

TEST_F(ComposerTest, AvailabilityFollowsTheHandOffsAndTestsCanSwitchIt) {
    EXPECT_TRUE(SLComposeViewController::isAvailableForServiceType(SLServiceTypeFacebook));  // a handler is set
    EXPECT_FALSE(SLComposeViewController::isAvailableForServiceType("com.example.other"));
    // The override turns off every service, Twitter included.
    SLComposeViewController::setAvailabilityOverride(false);
    EXPECT_FALSE(SLComposeViewController::isAvailableForServiceType(SLServiceTypeTwitter));
    EXPECT_TRUE(MFMailComposeViewController::canSendMail());
    MFMailComposeViewController::setCanSendMailOverride(false);
    EXPECT_FALSE(MFMailComposeViewController::canSendMail());
    // The switches do not outlive a test: the reset between tests clears them.
    resetGlobalState();
    URLOpener::setHandler([](const std::string&) { return true; });
    URLOpener::setMailHandler([](const URLOpener::MailMessage&) { return true; });
    EXPECT_TRUE(SLComposeViewController::isAvailableForServiceType(SLServiceTypeTwitter));
    EXPECT_TRUE(MFMailComposeViewController::canSendMail());
}

TEST_F(ComposerTest, SendingHandsTheEditedMessageToTheMailClient) {
    auto delegate = std::make_shared<MailRecorder>();
    auto mail = std::make_shared<MFMailComposeViewController>();
    // Unlike the social screen, recipients set after the view loads still take effect. Both
    // addresses reach the sent message.
    mail->setToRecipients({"a@b.test"});
    mail->setSubject("Plovix");
    mail->setMessageBody("Hello http://site.test/", false);
    mail->setMailComposeDelegate(delegate);
    mail->loadViewIfNeeded();
    mail->setToRecipients({"a@b.test", "c@d.test"});
    mail->actionButtonTapped();
    drainMainQueue();
    EXPECT_EQ(delegate->results, (std::vector<MFMailComposeResult>{MFMailComposeResultSent}));
    ASSERT_EQ(URLOpener::sentMails().size(), 1u);
    EXPECT_EQ(URLOpener::sentMails()[0],
              (URLOpener::MailMessage{{"a@b.test", "c@d.test"}, "Plovix", "Hello http://site.test/"}));

    // A recipient that is not a plain address fails the send; nothing is handed on.
    auto bad = std::make_shared<MFMailComposeViewController>();
    // The leading '-' makes this address look like a command-line option, so isPlainMailAddress
    // rejects it.
    bad->setToRecipients({"--option@x.test"});
    bad->setMailComposeDelegate(delegate);
    bad->actionButtonTapped();
    // A cancel after the failed send does not replace the Failed result.
    bad->cancelButtonTapped();
    drainMainQueue();
    EXPECT_EQ(delegate->results.back(), MFMailComposeResultFailed);
    // The count stays at 1: the rejected message never reached sentMails.
    EXPECT_EQ(URLOpener::sentMails().size(), 1u);

    // A mail client that gives up: failed, never sent.
    URLOpener::setMailHandler([](const URLOpener::MailMessage&) { return false; });
    auto refused = std::make_shared<MFMailComposeViewController>();
    refused->setMailComposeDelegate(delegate);
    // With no recipients set, the send still goes to the handler, which refuses it.
    refused->actionButtonTapped();
    drainMainQueue();
    EXPECT_EQ(delegate->results.back(), MFMailComposeResultFailed);
    EXPECT_TRUE(log.contains("the message did not reach the mail client (the mail client refused the message)"));
    // Each of these is rejected: empty, no '@', empty local part, empty domain, a space, two '@',
    // a leading '-', a comma, and a trailing newline.
    for (const char* address : {"", "a", "@b", "a@", "a b@c", "a@b@c", "-a@b", "a,b@c", "a@b\n"})
        EXPECT_FALSE(URLOpener::isPlainMailAddress(address)) << address;
}

TEST_F(ComposerTest, TheMailClientGetsEachPartAsOneArgumentWithoutAShell) {
    URLOpener::setMailHandler(nullptr);  // the real hand-off, to a stand-in program
    // getenv can return null; in that case the saved value is an empty string.
    const std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    const std::string bin = sandbox() + "/bin";
    fs::create_directories(bin);
    const std::string out = sandbox() + "/mail.txt";
    {
        std::ofstream script(bin + "/xdg-email");
        // The script brackets each argument it receives, then renames its output into place only
        // once it is complete.
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done > '" << out << ".tmp' && mv '" << out
               << ".tmp' '" << out << "'\n";
    }
    fs::permissions(bin + "/xdg-email", fs::perms::owner_all);
    setenv("PATH", (bin + ":/usr/bin:/bin").c_str(), 1);
    EXPECT_TRUE(URLOpener::canSendMail());
    // The body holds quotes, '$(...)', backticks and ';'. A shell would run these as commands.
    const std::string body = "It's $(id) `id`; touch " + sandbox() + "/pwned";
    EXPECT_TRUE(URLOpener::sendMail({{"x@y.test"}, "Sub ject", body}));
    for (int i = 0; i < 500 && !fs::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(out);
    std::string args((std::istreambuf_iterator<char>(in)), {});
    // The arguments arrive in a fixed order: --utf8, subject, body, then the recipients last. "Sub
    // ject" stays a single argument despite its space.
    EXPECT_EQ(args, "[--utf8][--subject][Sub ject][--body][" + body + "][x@y.test]");
    EXPECT_FALSE(fs::exists(sandbox() + "/pwned"));
    setenv("PATH", (sandbox() + "/nowhere").c_str(), 1);
    // When xdg-email is not on PATH, canSendMail reports false.
    EXPECT_FALSE(URLOpener::canSendMail());
    // This fixture has no TearDown that restores PATH, so the test restores it itself.
    setenv("PATH", savedPath.c_str(), 1);
}

}  // namespace
