/*
 * Implements the iPhone web page screen. A nib registered in code builds a screen-sized root
 * holding a web view below the 64-point bar and a centred activity indicator, and makes the owner
 * the web view's delegate. Once the view loads, reloadWebView requests _url. The delegate
 * callbacks start and stop the indicator, pass each navigation through shouldLoadInWebPageScreen,
 * and replace a failed load with an error page. A CLOSE button is added only when the screen was
 * presented.
 */
#include "Controllers/iPhone/WebViewController/WebViewController_iPhone.h"

#include "Categories/UIViewController+NavigationItems.h"
#include "Foundation/Dispatch.h"
#include "Helpers/WebPageLoading.h"
#include "UIKit/UINib.h"
#include "UIKit/UIScreen.h"

WebViewController_iPhone::WebViewController_iPhone()
    : UIViewControllerExtended(std::string("WebViewController_iPhone")) {
    // Registering here makes sure the nib exists before the view is loaded; dispatch_once limits
    // registration to one per process.
    registerNib();
}

WebViewController_iPhone::~WebViewController_iPhone() {
    // Clears the web view's delegate so that no callbacks arrive for this screen once it is
    // destroyed.
    if (auto web = webView()) web->setDelegate({});
}

std::shared_ptr<WebViewController_iPhone> WebViewController_iPhone::webViewControllerWithURL(const std::string& url) {
    auto screen = std::make_shared<WebViewController_iPhone>();
    screen->setUrl(url);
    screen->setBottomInset(0);
    return screen;
}

void WebViewController_iPhone::viewDidLoad() {
    UIViewControllerExtended::viewDidLoad();
    // The first load starts here, after the outlets are set, because reloadWebView needs webView.
    reloadWebView();
}

void WebViewController_iPhone::setupAppearance() {
    if (auto web = webView()) web->scrollView()->setContentInset({0, 0, _bottomInset, 0});
    // When the screen was pushed rather than presented, no left button is set here.
    if (presentingViewController()) {
        // The handler captures a weak reference so that the button does not keep the screen alive.
        auto weak = weakSelf<WebViewController_iPhone>();
        setLeftNavigationButtonWithText(*this, "CLOSE", [weak](UIControl&) {
            if (auto self = weak.lock()) self->closeButtonClicked();
        });
    }
}

void WebViewController_iPhone::reloadWebView() {
    prepareFreshWebLoad();
    if (auto web = webView()) web->loadRequest(UIWebViewRequest::requestWithURL(_url));
}

void WebViewController_iPhone::closeButtonClicked() { dismissViewControllerAnimated(true); }

std::optional<bool> WebViewController_iPhone::webViewShouldStartLoadWithRequest(UIWebView&,
                                                                                const UIWebViewRequest& request,
                                                                                UIWebViewNavigationType) {
    // The helper decides for each URL whether the page may load in this screen.
    return shouldLoadInWebPageScreen(request.url);
}

void WebViewController_iPhone::webViewDidStartLoad(UIWebView&) {
    if (auto i = indicator()) i->startAnimating();
}

void WebViewController_iPhone::webViewDidFinishLoad(UIWebView&) {
    if (auto i = indicator()) i->stopAnimating();
}

void WebViewController_iPhone::webViewDidFailLoadWithError(UIWebView& web, const NSError& error) {
    if (auto i = indicator()) i->stopAnimating();
    // Shows an error page built from the error in place of the failed page, with no base URL.
    web.loadHTMLString(failedLoadPageHTML(error), std::nullopt);
}

bool WebViewController_iPhone::setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) {
    if (name == "webView") {
        // A failed cast stores an empty pointer, yet the name is still reported as handled.
        _webView = std::dynamic_pointer_cast<UIWebView>(object);
        return true;
    }
    if (name == "indicator") {
        _indicator = std::dynamic_pointer_cast<UIActivityIndicatorView>(object);
        return true;
    }
    // Every other name, including "view", goes to the base.
    return UIViewControllerExtended::setOutlet(name, object);
}

void WebViewController_iPhone::registerNib() {
    static dispatch_once_t once;
    dispatch_once(&once, [] {
        UINib::registerNib("WebViewController_iPhone", [](const std::shared_ptr<UIResponder>& owner) {
            // The root is sized from the main screen when the nib is built; autoresizing follows
            // later size changes.
            const CGRect screen = UIScreen::mainScreen()->bounds();
            auto root = std::make_shared<UIView>(CGRectMake(0, 0, screen.size.width, screen.size.height));
            root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
            // Below the translucent bar.
            auto web = std::make_shared<UIWebView>(CGRectMake(0, 64, root->width(), root->height() - 64));
            web->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
            web->setBackgroundColor(UIColor::whiteColor());
            auto indicator = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyleGray);
            // Centred on the root; flexible margins on all four sides keep it centred as the root
            // resizes.
            indicator->setCenter({root->width() / 2, root->height() / 2});
            indicator->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin |
                                           UIViewAutoresizingFlexibleRightMargin | UIViewAutoresizingFlexibleTopMargin |
                                           UIViewAutoresizingFlexibleBottomMargin);
            root->addSubview(web);
            root->addSubview(indicator);
            // The delegate is set only when the owner is this screen class, and it is held weakly
            // so the web view does not keep the screen alive.
            if (auto screenOwner = std::dynamic_pointer_cast<WebViewController_iPhone>(owner))
                web->setDelegate(std::weak_ptr<UIWebViewDelegate>(screenOwner));
            UINib::Contents contents;
            contents.topLevelObjects = {root};
            // These outlet names match setOutlet above; "view" is handled by the base.
            contents.outlets = {{"view", root}, {"webView", web}, {"indicator", indicator}};
            return contents;
        });
    });
}
