// The web page screens against the catalogue server's pages, the description
// screens, the share popover, the menu's FAQ and Order rows and sharing.
#include "Controllers/Parent/UINavigationControllerExtended.h"
#include "Controllers/iPad/PopoverContentVCs/SharePopoverContentVC.h"
#include "Controllers/iPad/PopupViewControllers/DescriptionPopupVC_iPad.h"
#include "Controllers/iPad/PopupViewControllers/WebViewPopupVC_iPad.h"
#include "Controllers/iPhone/ArtworkDescription/ArtworkDescriptionViewController_iPhone.h"
#include "Controllers/iPhone/WebViewController/WebViewController_iPhone.h"
#include "External/Popover/ZQPopoverController.h"
#include "Helpers/WebPageLoading.h"
#include "Managers/SharingManager.h"
#include "Network/HTTPClient.h"
#include "Network/NSHTTPCookieStorage.h"
#include "Network/NSURLCache.h"
#include "Network/URLOpener.h"
#include "Plovix/ShellTestSupport.h"
#include "Services/Mail/MFMailComposeViewController.h"
#include "Services/Social/SLComposeViewController.h"
#include "Support/CatalogueFixtures.h"
#include "Support/KeptPicture.h"
#include "UIKit/Render/ModalOverlay.h"
#include "UIKit/Render/ViewRenderer.h"
#include "UIKit/Render/WindowInput.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIScreen.h"
#include "Utilities/EmailSender.h"

namespace {

// Counts pixels in r whose RGB differs from the pixel at r's top-left corner, which stands for the
// background. Alpha is ignored and r is clipped to the image. A null image counts 0, so callers'
// "more than 500" checks fail.
std::size_t inkPixels(const CGImageRef& image, CGRect r) {
    if (!image) return 0;
    auto ground = image->pixelAt(static_cast<std::size_t>(r.origin.x), static_cast<std::size_t>(r.origin.y));
    std::size_t n = 0;
    for (auto y = static_cast<std::size_t>(r.origin.y); y < std::min<std::size_t>(CGRectGetMaxY(r), image->height());
         ++y)
        for (auto x = static_cast<std::size_t>(r.origin.x); x < std::min<std::size_t>(CGRectGetMaxX(r), image->width());
             ++x) {
            auto p = image->pixelAt(x, y);
            if (p.r != ground.r || p.g != ground.g || p.b != ground.b) ++n;
        }
    return n;
}

// The alerts currently on screen; sharing tests tap each away so later steps start from none.
const std::vector<std::shared_ptr<UIAlertView>>& alerts() {
    return UIApplication::sharedApplication()->visibleAlertViews();
}

// Each test gets its own catalogue server of 3 movies, 1 show and 1 artist, and the app's "srv"
// setting points at it.
class WebPagesTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        fixtures::CatalogueOptions small;
        small.movies = 3;
        small.shows = 1;
        small.artists = 1;
        fixtures::CatalogueServer::Options options;
        options.documents = fixtures::generateCatalogue(small);
        catalogue = std::make_unique<fixtures::CatalogueServer>(options);
        // A failed start aborts the test before any page is requested.
        ASSERT_TRUE(catalogue->start());
        useServerRoot(catalogue->rootURL());
    }
    // The composer overrides and fetch hook are reset so the next test sees the real behaviour;
    // the server stops only after ShellTest's teardown.
    void TearDown() override {
        SLComposeViewController::setAvailabilityOverride(std::nullopt);
        MFMailComposeViewController::setCanSendMailOverride(std::nullopt);
        UIWebView::setFetchFunction(nullptr);
        ShellTest::TearDown();
        catalogue->stop();
    }
    void useServerRoot(const std::string& root) {
        SettingsManager::shared()->saveAndApplySettings({{"srv", root}}, nullptr);
    }
    // page("api/plovix/faq/") gives the server root followed by "/api/plovix/faq/".
    std::string page(const std::string& path) { return catalogue->rootURL() + "/" + path; }
    // Settled means loading over, a page present and no picture fetch pending, within runUntil's
    // default limit.
    bool loaded(const std::shared_ptr<UIWebView>& web) {
        return runUntil([&] { return !web->isLoading() && web->hasPage() && web->pendingImageCount() == 0; });
    }
    // A window whose root is a plain screen, to present from.
    std::shared_ptr<UIViewController> hostInWindow() {
        window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
        auto root = std::make_shared<UIViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        return root;
    }
    // Draws the view and holds it against the picture kept in Snapshots/.
    void keepSnapshot(UIView& view, const std::string& name) {
        // Kept in snapshot at scale 1, so inkPixels can measure the same picture in view points.
        snapshot = ViewRenderer::renderView(view, 1);
        expectLooksAsKept(snapshot, "tests/Plovix/Controllers/WebPages/Snapshots", name);
    }

    std::unique_ptr<fixtures::CatalogueServer> catalogue;
    std::shared_ptr<UIWindow> window;
    CGImageRef snapshot;
};

TEST_F(WebPagesTest, EveryLoadStartsWithoutCookiesOrCachedAnswers) {
    // The page is cacheable and sets a cookie: an earlier request kept both.
    std::optional<HTTPResult> earlier;
    // A direct client request fills the shared cache and cookie jar, the state that page loads
    // must not carry.
    HTTPClient::clientWithBaseURL("")->GET(page("api/plovix/faq/"), nullptr, [&](const HTTPResult& r) { earlier = r; });
    ASSERT_TRUE(runUntil([&] { return earlier.has_value(); }));
    EXPECT_TRUE(NSURLCache::sharedURLCache()->cachedResponseForURL(page("api/plovix/faq/")));
    EXPECT_EQ(NSHTTPCookieStorage::sharedHTTPCookieStorage()->cookies().size(), 1u);

    // What the shared stores hold as each page request leaves.
    std::vector<std::pair<std::size_t, std::size_t>> atRequest;  // cookies, cache capacity
    // Records the state of the shared stores as each page request goes out, then hands the request
    // to the default fetch.
    UIWebView::setFetchFunction([&](const UIWebViewRequest& request, std::function<void(UIWebView::FetchResult)> done) {
        atRequest.emplace_back(
            NSHTTPCookieStorage::sharedHTTPCookieStorage()->cookies().size(),
            NSURLCache::sharedURLCache()->memoryCapacity() + NSURLCache::sharedURLCache()->cachedResponseCount());
        UIWebView::defaultFetch(request, std::move(done));
    });
    auto screen = WebViewController_iPhone::webViewControllerWithURL(page("api/plovix/faq/"));
    screen->loadViewIfNeeded();
    // The indicator runs from the start of the load; the next check shows it stops once the page
    // has settled.
    EXPECT_TRUE(screen->indicator()->isAnimating());
    auto web = screen->webView();
    ASSERT_TRUE(loaded(web));
    EXPECT_FALSE(screen->indicator()->isAnimating());
    // The server echoes whether a cookie arrived, so "no" shows the earlier cookie was not sent.
    EXPECT_NE(web->pageBody().find("Cookie received: no"), std::string::npos);
    EXPECT_EQ(web->pageTitle(), "FAQ");
    EXPECT_EQ(web->requestedImages(), (std::set<std::string>{page("web/images/plovix.png")}));
    // The page's own cookie stays until the next fresh load, which sends none.
    EXPECT_EQ(NSHTTPCookieStorage::sharedHTTPCookieStorage()->cookies().size(), 1u);
    // The reload must again start without the cookie the first load's answer set.
    screen->reloadWebView();
    ASSERT_TRUE(loaded(web));
    // Removed before the checks, so no later request adds to atRequest.
    UIWebView::setFetchFunction(nullptr);
    EXPECT_NE(web->pageBody().find("Cookie received: no"), std::string::npos);
    EXPECT_EQ(NSURLCache::sharedURLCache()->cachedResponseCount(), 0u);
    // Two entries, the first load and the reload, each made with no cookies and no cache.
    EXPECT_EQ(atRequest, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 0}, {0, 0}}));
}

TEST_F(WebPagesTest, APresentedPageClosesItsNavigationStackAndIsDrawn) {
    auto host = hostInWindow();
    auto screen = WebViewController_iPhone::webViewControllerWithURL(page("api/plovix/faq/"));
    auto stack = std::make_shared<UINavigationControllerExtended>(screen);
    host->presentViewController(stack, true);
    // Lets the presentation animation finish before the page and bar are read.
    advance(0.5);
    ASSERT_TRUE(loaded(screen->webView()));
    auto items = screen->navigationItem()->leftBarButtonItems();
    ASSERT_FALSE(items.empty());
    // The last left item is a custom button that closes the whole presented stack.
    auto close = std::dynamic_pointer_cast<UIButton>(items.back()->customView());
    ASSERT_TRUE(close);
    EXPECT_EQ(close->titleForState(UIControlStateNormal), "CLOSE");
    keepSnapshot(*window, "faq_iphone");
    // Text of the page below the bar, not one colour.
    EXPECT_GT(inkPixels(snapshot, CGRectMake(0, 64, 320, 300)), 500u);

    // Closing dismisses the stack the host presented.
    close->sendActionsForControlEvents(UIControlEventTouchUpInside);
    advance(0.5);
    EXPECT_FALSE(host->presentedViewController());

    // Pushed onto a stack that was not presented: the standard back button.
    auto pushed = WebViewController_iPhone::webViewControllerWithURL(page("api/plovix/order_film/"));
    auto plain = std::make_shared<UINavigationControllerExtended>(pushed);
    plain->loadViewIfNeeded();
    pushed->loadViewIfNeeded();
    EXPECT_TRUE(pushed->navigationItem()->leftBarButtonItems().empty());
}

TEST_F(WebPagesTest, AFailedLoadStopsTheIndicatorAndSaysSo) {
    // Points the app at an address the catalogue server does not serve, so the load fails and the
    // failure page appears.
    useServerRoot("http://127.0.0.1:1");
    auto screen = WebViewController_iPhone::webViewControllerWithURL("http://127.0.0.1:1/api/plovix/faq/");
    screen->loadViewIfNeeded();
    auto web = screen->webView();
    ASSERT_TRUE(runUntil([&] { return web->hasPage() && !web->isLoading(); }));
    EXPECT_FALSE(screen->indicator()->isAnimating());
    EXPECT_NE(web->pageBody().find("The page could not be loaded."), std::string::npos);

    // The iPad popup must behave the same: the indicator stops and the failure page shows.
    UIDevice::configure(UIDeviceSettings::iPad());
    auto host = hostInWindow();
    auto popup = WebViewPopupVC_iPad::showOnViewController(*host, "FAQ", "http://127.0.0.1:1/api/plovix/faq/");
    auto popupWeb = popup->mainWebView();
    EXPECT_TRUE(popup->indicatorView()->isAnimating());
    ASSERT_TRUE(runUntil([&] { return popupWeb->hasPage() && !popupWeb->isLoading(); }));
    EXPECT_FALSE(popup->indicatorView()->isAnimating());
    EXPECT_NE(popupWeb->pageBody().find("The page could not be loaded."), std::string::npos);
}

TEST_F(WebPagesTest, OnlyCatalogueServerPagesLoadOtherWebAddressesGoToTheBrowser) {
    struct Case {
        std::string url;
        bool loads;
        bool toBrowser;
    };
    // Only the catalogue server's exact host and port load in the screen; other http(s) addresses
    // go to the browser; javascript: and file: do neither.
    const std::vector<Case> cases = {
        {page("api/plovix/faq/"), true, false},
        {catalogue->rootURL(), true, false},
        {"http://127.0.0.1:1/api/plovix/faq/", false, true},  // another port is another server
        {"https://outside.test/page", false, true},
        {"javascript:alert(1)", false, false},
        {"file:///etc/passwd", false, false},
    };
    for (const auto& c : cases) {
        // Cleared each round, so the count belongs to this address alone.
        opened.clear();
        EXPECT_EQ(shouldLoadInWebPageScreen(c.url), c.loads) << c.url;
        EXPECT_EQ(opened.size(), c.toBrowser ? 1u : 0u) << c.url;
    }
}

TEST_F(WebPagesTest, TheIPadPopupIsOneAtATimeAndFades) {
    UIDevice::configure(UIDeviceSettings::iPad());
    auto host = hostInWindow();
    EXPECT_FALSE(WebViewPopupVC_iPad::presentedViewController());
    // Hiding with nothing shown must be a no-op.
    WebViewPopupVC_iPad::hide();  // nothing shown: nothing happens
    auto first = WebViewPopupVC_iPad::showOnViewController(*host, "FAQ", page("api/plovix/faq/"));
    EXPECT_EQ(first->view()->superview(), host->view());
    EXPECT_EQ(first->view()->frame(), host->view()->bounds());
    EXPECT_EQ(first->titleLabel()->textOrEmpty(), "FAQ");
    // The model value is 1 at once; what the screen shows fades in over 0.3 s.
    EXPECT_EQ(first->view()->alpha(), 1);
    auto shown = [&] { return first->view()->layer()->presentationLayer()->opacity(); };
    EXPECT_NEAR(shown(), 0, 0.01);
    // Midway through, at 0.15 s, the shown opacity is between 0.2 and 0.8; after 0.31 s in all, it
    // has reached 1.
    advance(0.15);
    EXPECT_GT(shown(), 0.2);
    EXPECT_LT(shown(), 0.8);
    advance(0.16);
    EXPECT_NEAR(shown(), 1, 0.01);
    ASSERT_TRUE(loaded(first->mainWebView()));
    advance(0.3);  // the picture once the fade is over
    keepSnapshot(*window, "faq_ipad");
    // A 500 x 300 region inside the popup, where the page text falls.
    EXPECT_GT(inkPixels(snapshot, CGRectMake(60, 130, 500, 300)), 500u);

    auto second = WebViewPopupVC_iPad::showOnViewController(*host, "ORDER MOVIE", page("api/plovix/order_film/"));
    // A second popup removes the first at once, with no fade.
    EXPECT_FALSE(first->view()->superview());  // gone at once
    EXPECT_EQ(WebViewPopupVC_iPad::presentedViewController(), second);
    std::weak_ptr<WebViewPopupVC_iPad> weakFirst = first;
    first.reset();
    // Once the test drops its pointer the first popup is freed, so nothing else kept a strong
    // reference to it.
    EXPECT_TRUE(weakFirst.expired());

    // Closing fades out over 0.3 s: at 0.2 s the view is still attached with model alpha 0, and at
    // 0.31 s it is gone.
    second->closeButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    advance(0.2);
    EXPECT_TRUE(second->view()->superview());
    EXPECT_EQ(second->view()->alpha(), 0);
    advance(0.11);
    EXPECT_FALSE(second->view()->superview());
    EXPECT_FALSE(WebViewPopupVC_iPad::presentedViewController());

    // A popup shown while another fades out stays when that fade ends.
    auto third = WebViewPopupVC_iPad::showOnViewController(*host, "", page("applift/show/?r=5"));
    // third starts fading out and fourth is shown during that fade; the end of third's fade must
    // not remove fourth or clear the presented popup.
    third->close();
    auto fourth = WebViewPopupVC_iPad::showOnViewController(*host, "", page("applift/show/?r=6"));
    advance(0.5);
    EXPECT_EQ(WebViewPopupVC_iPad::presentedViewController(), fourth);
    EXPECT_TRUE(fourth->view()->superview());
}

TEST_F(WebPagesTest, TheMenuOpensTheFAQAndOrderPagesOnBothDevices) {
    serveDocuments();
    auto app = launch();
    ASSERT_TRUE(waitForSettingsStep(*app));
    auto menu = app->menuViewController();
    auto drawer = app->drawerController();
    // On the default device, the iPhone, the FAQ row presents a navigation stack from the drawer.
    menu->tableView()->tapRowAtIndexPath({0, MenuViewController::kFAQRow});
    auto stack = std::dynamic_pointer_cast<UINavigationControllerExtended>(drawer->presentedViewController());
    ASSERT_TRUE(stack);
    auto screen = std::dynamic_pointer_cast<WebViewController_iPhone>(stack->topViewController());
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->url(), server.baseURL() + "/api/plovix/faq/");
    EXPECT_EQ(screen->bottomInset(), 0);
    EXPECT_EQ(menu->selectedMenuIndex(), 0);
    drawer->dismissViewControllerAnimated(false);

    UIDevice::configure(UIDeviceSettings::iPad());
    drawer->openDrawerSide(MMDrawerSideLeft, false);
    // On the iPad the Order row adds a popup to the drawer's view instead of presenting a screen.
    menu->tableView()->tapRowAtIndexPath({0, MenuViewController::kOrderRow});
    auto popup = WebViewPopupVC_iPad::presentedViewController();
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->titleString(), "ORDER MOVIE");
    EXPECT_EQ(popup->urlString(), server.baseURL() + "/api/plovix/order_film/");
    EXPECT_EQ(popup->view()->superview(), drawer->view());
    EXPECT_FALSE(drawer->presentedViewController());

    // Taps and drags on the popup are the page's: the menu behind stays open.
    ASSERT_TRUE(loaded(popup->mainWebView()));
    WindowInput input;
    // nullptr converts to window coordinates, where WindowInput delivers its events.
    const CGPoint inPage = popup->mainWebView()->convertPointToView({200, 400}, nullptr);
    // A tap, then a leftward drag of 200 px in 20 steps of 10, all starting inside the page.
    input.pointerDown(*app->window(), inPage);
    input.pointerUp(*app->window(), inPage);
    input.pointerDown(*app->window(), inPage);
    for (CGFloat dx = 10; dx <= 200; dx += 10) input.pointerMove(*app->window(), {inPage.x - dx, inPage.y});
    input.pointerUp(*app->window(), {inPage.x - 200, inPage.y});
    advance(1);
    // Neither gesture reached the drawer: it stays open on the left and the popup stays up.
    EXPECT_EQ(drawer->openSide(), MMDrawerSideLeft);
    EXPECT_EQ(WebViewPopupVC_iPad::presentedViewController(), popup);
}

TEST_F(WebPagesTest, DescriptionScreensShowTheWholeText) {
    auto screen = std::make_shared<ArtworkDescriptionViewController_iPhone>();
    screen->setDescription("A long description.");
    screen->loadViewIfNeeded();
    EXPECT_EQ(screen->textView()->text(), "A long description.");
    // The text view keeps 5 points of inset above and 50 below.
    EXPECT_EQ(screen->textView()->contentInset(), (UIEdgeInsets{5, 0, 50, 0}));
    // A null artwork gives an empty description rather than a crash.
    EXPECT_EQ(ArtworkDescriptionViewController_iPhone::descriptionControllerWithArtwork(nullptr)->description(), "");

    UIDevice::configure(UIDeviceSettings::iPad());
    auto host = hostInWindow();
    // Clears any popup a previous step left, so first is the only one on screen.
    DescriptionPopupVC_iPad::hide();
    auto first = DescriptionPopupVC_iPad::showOnViewController(*host, "First");
    auto second = DescriptionPopupVC_iPad::showOnViewController(*host, "Second");
    EXPECT_FALSE(first->view()->superview());
    EXPECT_EQ(second->textView()->text(), "Second");
    EXPECT_EQ(second->view()->frame(), host->view()->bounds());
    EXPECT_EQ(host->view()->subviews().back(), second->view());
    // Same 0.3 s fade: still attached at 0.29 s, removed by 0.31 s, after which no popup is
    // recorded.
    second->closeButtonClicked();
    advance(0.29);
    EXPECT_TRUE(second->view()->superview());
    advance(0.02);
    EXPECT_FALSE(second->view()->superview());
    EXPECT_FALSE(DescriptionPopupVC_iPad::shownPopup());
}

class ShareRecorder : public ShareContentVCDelegate {
public:
    std::vector<long> rows;
    // Records each row it is told of and reports the selection as handled.
    bool didSelectedSharingBy(long index) override {
        rows.push_back(index);
        return true;
    }
};

TEST_F(WebPagesTest, TheSharePopoverTellsItsDelegateTheRow) {
    auto content = std::make_shared<SharePopoverContentVC>();
    content->loadViewIfNeeded();
    EXPECT_EQ(content->preferredContentSize(), (CGSize{140, 120}));
    auto table = content->contentTableView();
    ASSERT_TRUE(table);
    EXPECT_EQ(content->tableViewNumberOfRowsInSection(*table, 0), 3);
    CGFloat height = 0;
    for (long row = 0; row < 3; ++row) {
        auto cell = content->tableViewCellForRowAtIndexPath(*table, {0, row});
        EXPECT_EQ(cell->textLabel()->textOrEmpty(), SharePopoverContentVC::kRowTitles[row]);
        EXPECT_EQ(cell->tintColor(), UIColor::colorWithHexString("6d6d6d"));
        EXPECT_EQ(cell->selectionStyle(), UITableViewCellSelectionStyleNone);
        // The three row heights add up to 93.
        height += *content->tableViewHeightForRowAtIndexPath(*table, {0, row});
    }
    EXPECT_EQ(height, 93);
    table->layoutIfNeeded();
    // With no delegate, selecting a row does nothing; the recorder therefore sees only the three
    // later selections.
    content->tableViewDidSelectRowAtIndexPath(*table, {0, 0});  // no delegate: nothing
    auto delegate = std::make_shared<ShareRecorder>();
    content->setDelegate(delegate);
    for (long row : {2, 0, 1}) content->tableViewDidSelectRowAtIndexPath(*table, {0, row});
    // The rows arrive one per selection, in the order tapped.
    EXPECT_EQ(delegate->rows, (std::vector<long>{2, 0, 1}));
}

TEST_F(WebPagesTest, SharingPostsThroughTheComposersAndReportsWithAlerts) {
    serveDocuments();
    auto app = launch();
    ASSERT_TRUE(waitForSettingsStep(*app));
    auto root = app->window()->rootViewController();
    const std::string text = formatSharingMessage(kMovieSharingMessage, "Up", "iPhone");
    EXPECT_EQ(text, "I just downloaded the movie 'Up' to my iPhone for free. Plovix app in Cydia");

    // Not available: the "Sorry" alert and no composer.
    SLComposeViewController::setAvailabilityOverride(false);
    SharingManager::shared()->attemptPostToFacebook(text);
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_EQ(alerts()[0]->title(), "Sorry");
    EXPECT_EQ(alerts()[0]->message(),
              "You can't send a message right now, make sure your device has an internet connection and you have at "
              "least one Facebook account setup");
    EXPECT_EQ(alerts()[0]->buttonTitleAtIndex(0), "Ok");
    EXPECT_FALSE(root->presentedViewController());
    alerts()[0]->tapButtonAtIndex(0);

    // Cancelled: closed, no alert.
    SLComposeViewController::setAvailabilityOverride(true);
    SharingManager::shared()->attemptPostToTwitter(text);
    auto composer = std::dynamic_pointer_cast<SLComposeViewController>(root->presentedViewController());
    ASSERT_TRUE(composer);
    EXPECT_EQ(composer->text(), text);
    EXPECT_EQ(composer->urls(), (std::vector<std::string>{SharingManager::productSiteURL()}));
    // Lets the composer's presentation finish before it is acted on.
    advance(0.5);
    composer->cancelButtonTapped();
    advance(2);
    EXPECT_FALSE(root->presentedViewController());
    EXPECT_TRUE(alerts().empty());

    // Posted: handed to the browser, closed, and one second later the alert.
    SharingManager::shared()->attemptPostToTwitter(text);
    composer = std::dynamic_pointer_cast<SLComposeViewController>(root->presentedViewController());
    ASSERT_TRUE(composer);
    advance(0.5);
    composer->actionButtonTapped();
    // Posting hands the service's share page, built from the text and the site URL, to the opener.
    EXPECT_EQ(URLOpener::openedURLs().back(),
              SLComposeViewController::sharePageURL(SLServiceTypeTwitter, text, {SharingManager::productSiteURL()}));
    // The success alert appears exactly one second after the post: none at 0.99 s, one at 1.01 s.
    advance(0.99);
    EXPECT_TRUE(alerts().empty());
    advance(0.02);
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_EQ(alerts()[0]->title(), "Twitter");
    EXPECT_EQ(alerts()[0]->message(), "Posted successfully!");
    EXPECT_FALSE(root->presentedViewController());
    alerts()[0]->tapButtonAtIndex(0);

    // No browser took the page (xdg-open found none): closed as cancelled, and
    // no "Posted successfully!" follows, only the composer's word of the failure.
    URLOpener::setHandler([](const std::string&) { return false; });
    SharingManager::shared()->attemptPostToFacebook(text);
    composer = std::dynamic_pointer_cast<SLComposeViewController>(root->presentedViewController());
    ASSERT_TRUE(composer);
    advance(0.5);
    composer->actionButtonTapped();
    advance(2);
    EXPECT_FALSE(root->presentedViewController());
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_EQ(alerts()[0]->message(), "The post could not be handed to the web browser.");
    alerts()[0]->tapButtonAtIndex(0);
    advance(2);
    EXPECT_TRUE(alerts().empty());
    // An accepting opener is set again for the steps that follow.
    URLOpener::setHandler([](const std::string&) { return true; });

    // Mail: no recipient, the product title as subject, the body ends in one blank and the address.
    SharingManager::shared()->attemptSendEmail(text);
    auto mail = std::dynamic_pointer_cast<MFMailComposeViewController>(root->presentedViewController());
    ASSERT_TRUE(mail);
    EXPECT_TRUE(mail->toRecipients().empty());
    EXPECT_EQ(mail->subject(), "Plovix");
    // The body is the message, one space, and the product site URL.
    EXPECT_EQ(mail->messageBody(), text + " " + SharingManager::productSiteURL());
    EXPECT_FALSE(mail->isHTML());
    advance(0.5);
    mail->actionButtonTapped();
    advance(0.5);
    EXPECT_FALSE(root->presentedViewController());
    // Sending hands the message to the opener, which records it with the same body.
    EXPECT_EQ(URLOpener::sentMails().back().body, text + " " + SharingManager::productSiteURL());

    // No mail client: an alert instead of nothing.
    MFMailComposeViewController::setCanSendMailOverride(false);
    SharingManager::shared()->attemptSendEmail(text);
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_EQ(alerts()[0]->title(), "Sorry");
    EXPECT_EQ(alerts()[0]->message(), std::string(kMailUnavailableMessage));
    EXPECT_FALSE(root->presentedViewController());
}

TEST_F(WebPagesTest, TheMailSendersResultsFollowTheComposer) {
    UIDevice::configure(UIDeviceSettings::iPad());
    auto host = hostInWindow();
    std::vector<long> results;
    auto record = [&](long r) { results.push_back(r); };
    // With no presenter, no composer is shown, but the callback still gets a result (the first 3
    // below).
    EmailSender::sendEmailForRecipients({}, "S", "B", nullptr, record);  // no presenter
    MFMailComposeViewController::setCanSendMailOverride(false);
    // With mail unavailable the callback gets 0, and unlike SharingManager this path shows no
    // alert.
    EmailSender::sendEmailForRecipients({}, "S", "B", host, record);  // cannot send: no alert here
    EXPECT_TRUE(alerts().empty());
    MFMailComposeViewController::setCanSendMailOverride(true);
    struct Case {
        std::function<void(MFMailComposeViewController&)> act;
        long result;
    };
    // Mail whose subject is "fail" is refused by the handler, so the two rounds record 2 and 3.
    URLOpener::setMailHandler([](const URLOpener::MailMessage& m) { return m.subject != "fail"; });
    for (const auto& [subject, expected] : std::vector<std::pair<std::string, long>>{{"send", 2}, {"fail", 3}}) {
        EmailSender::sendEmailForRecipients({"a@b.test"}, subject, "B", host, record);
        auto mail = std::dynamic_pointer_cast<MFMailComposeViewController>(host->presentedViewController());
        ASSERT_TRUE(mail);
        EXPECT_EQ(mail->modalPresentationStyle(), UIModalPresentationFormSheet);
        advance(0.5);
        mail->actionButtonTapped();
        advance(0.5);
        EXPECT_EQ(results.back(), expected);
    }
    EmailSender::sendEmailForRecipients({}, "S", "B", host, record);
    auto mail = std::dynamic_pointer_cast<MFMailComposeViewController>(host->presentedViewController());
    advance(0.5);
    mail->cancelButtonTapped();
    advance(0.5);
    // One result per call, in order: no presenter, cannot send, "send", "fail" and the cancelled
    // mail.
    EXPECT_EQ(results, (std::vector<long>{3, 0, 2, 3, 0}));
    EXPECT_FALSE(host->presentedViewController());
}

// The description screens, the share popover and the compose screens as a
// person sees them.
TEST_F(WebPagesTest, TheSmallScreensLookAsKept) {
    // Long enough to overflow a screen: repeated eight times on the iPhone and three times on the
    // iPad.
    const std::string text =
        "A long description of the title: who is in it, where it was made, what happens and how it ends. It goes "
        "on and on.\n\n";
    const std::string folder = "tests/Plovix/Controllers/WebPages/Snapshots";
    // Read at each use, because the device, and with it the screen size, changes between
    // snapshots.
    auto screenSize = [] { return UIScreen::mainScreen()->bounds().size; };
    {
        auto host = hostInWindow();
        auto stack = std::make_shared<UINavigationControllerExtended>(std::make_shared<UIViewController>());
        // The window's root is replaced with a navigation stack so the description screen can be
        // pushed onto it.
        window->setRootViewController(stack);
        auto screen = std::make_shared<ArtworkDescriptionViewController_iPhone>();
        std::string longText;
        for (int i = 0; i < 8; ++i) longText += text;
        screen->setDescription(longText);
        stack->pushViewController(screen, false);
        window->layoutIfNeeded();
        expectLooksAsKept(ModalOverlay::renderScreen(*window, screenSize(), 1), folder, "description_iphone");

        SLComposeViewController::setAvailabilityOverride(true);
        auto composer = SLComposeViewController::composeViewControllerForServiceType(SLServiceTypeTwitter);
        composer->setInitialText(formatSharingMessage(kMovieSharingMessage, "Up", "iPhone"));
        composer->addURL(SharingManager::productSiteURL());
        stack->presentViewController(composer, false);
        window->layoutIfNeeded();
        expectLooksAsKept(ModalOverlay::renderScreen(*window, screenSize(), 1), folder, "compose_twitter_iphone");
        // Dismissed so the iPad part starts with nothing presented.
        stack->dismissViewControllerAnimated(false);
    }
    UIDevice::configure(UIDeviceSettings::iPad());
    auto host = hostInWindow();
    // A different background behind each iPad snapshot keeps the popup's own edges visible in the
    // kept picture.
    host->view()->setBackgroundColor(UIColor::colorWithHexString("1D1D1D"));
    DescriptionPopupVC_iPad::showOnViewController(*host, text + text + text);
    advance(0.5);
    window->layoutIfNeeded();
    expectLooksAsKept(ModalOverlay::renderScreen(*window, screenSize(), 1), folder, "description_ipad");
    DescriptionPopupVC_iPad::hide();

    host->view()->setBackgroundColor(UIColor::colorWithHexString("5a5a5a"));
    auto content = std::make_shared<SharePopoverContentVC>();
    auto popover = std::make_shared<ZQPopoverController>(content);
    // Anchored to a 40 x 30 rect with the arrow pointing up, without animation.
    popover->presentPopoverFromRect(CGRectMake(600, 200, 40, 30), host->view(), UIPopoverArrowDirectionUp, false);
    advance(0.5);
    window->layoutIfNeeded();
    expectLooksAsKept(ModalOverlay::renderScreen(*window, screenSize(), 1), folder, "share_popover_ipad");
    popover->dismissPopoverAnimated(false);

    MFMailComposeViewController::setCanSendMailOverride(true);
    // No result callback is given; only the look of the composer is checked.
    EmailSender::sendEmailForRecipients(
        {}, "Plovix",
        formatSharingMessage(kShowSharingMessage, "Lost", "iPad") + " " + SharingManager::productSiteURL(), host,
        nullptr);
    advance(0.5);
    window->layoutIfNeeded();
    expectLooksAsKept(ModalOverlay::renderScreen(*window, screenSize(), 1), folder, "compose_mail_ipad");
}

}  // namespace
