/*
 * Shows a web page in a dimmed full-screen overlay with a title bar and a close control, through
 * the shared OverlayPopup helper, which tracks the one popup shown. The URL and title given at
 * construction are applied in viewDidLoad, and every load goes through loadWebAddress, which first
 * calls prepareFreshWebLoad. The popup is the web view's delegate: it lets
 * shouldLoadInWebPageScreen decide each request, runs the indicator while a page loads and
 * replaces a failed load with an error page from failedLoadPageHTML.
 */
#include "Controllers/iPad/PopupViewControllers/WebViewPopupVC_iPad.h"

#include "Controllers/Parent/OverlayPopup.h"
#include "Foundation/Dispatch.h"
#include "Helpers/WebPageLoading.h"
#include "Managers/AppearanceManager.h"
#include "UIKit/UIButton.h"
#include "UIKit/UINib.h"
#include "UIKit/UIScreen.h"

using WebPopup = OverlayPopup<WebViewPopupVC_iPad>;

WebViewPopupVC_iPad::WebViewPopupVC_iPad(std::string urlString, std::string titleString)
    : UIViewController(std::string("WebViewPopupVC_iPad")),
      _urlString(std::move(urlString)),
      _titleString(std::move(titleString)) {
    registerNib();
}

WebViewPopupVC_iPad::~WebViewPopupVC_iPad() {
    // Detaches from the web view, if it still exists, so the web view makes no further calls to
    // this popup.
    if (auto web = mainWebView()) web->setDelegate({});
}

std::shared_ptr<WebViewPopupVC_iPad> WebViewPopupVC_iPad::showOnViewController(UIViewController& host,
                                                                               const std::string& title,
                                                                               const std::string& urlStr) {
    hide();
    // The constructor takes the URL first and the title second, the reverse of this method's
    // parameters.
    auto popup = std::make_shared<WebViewPopupVC_iPad>(urlStr, title);
    WebPopup::show(popup, host);
    popup->showPopup();
    return popup;
}

std::shared_ptr<WebViewPopupVC_iPad> WebViewPopupVC_iPad::presentedViewController() { return WebPopup::shown(); }

// Not animated, so the old popup is removed before showOnViewController attaches the next one.
void WebViewPopupVC_iPad::hide() {
    if (auto shown = WebPopup::shown()) shown->hidePopup(false);
}

void WebViewPopupVC_iPad::viewDidLoad() {
    UIViewController::viewDidLoad();
    if (auto label = titleLabel()) label->setText(_titleString);
    // Loads _urlString; after setUrlString, reloadWebView shows the new address.
    reloadWebView();
}

void WebViewPopupVC_iPad::reloadWebView() { loadWebAddress(_urlString); }

void WebViewPopupVC_iPad::showPopup() { WebPopup::fadeIn(*this, UIViewAnimationOptionCurveEaseInOut); }

void WebViewPopupVC_iPad::hidePopup(bool animated) {
    WebPopup::hide(*this, animated, UIViewAnimationOptionCurveEaseInOut);
}

void WebViewPopupVC_iPad::loadWebAddress(const std::string& address) {
    // This runs before every request, even when the web view outlet is missing and nothing is
    // loaded.
    prepareFreshWebLoad();
    if (auto web = mainWebView()) web->loadRequest(UIWebViewRequest::requestWithURL(address));
}

void WebViewPopupVC_iPad::close() { hidePopup(true); }

std::optional<bool> WebViewPopupVC_iPad::webViewShouldStartLoadWithRequest(UIWebView&, const UIWebViewRequest& request,
                                                                           UIWebViewNavigationType) {
    // The decision is left entirely to the shared helper, given only the request's URL; the
    // navigation type plays no part.
    return shouldLoadInWebPageScreen(request.url);
}

void WebViewPopupVC_iPad::webViewDidStartLoad(UIWebView&) {
    if (auto i = indicatorView()) i->startAnimating();
}

void WebViewPopupVC_iPad::webViewDidFinishLoad(UIWebView&) {
    if (auto i = indicatorView()) i->stopAnimating();
}

void WebViewPopupVC_iPad::webViewDidFailLoadWithError(UIWebView& web, const NSError& error) {
    if (auto i = indicatorView()) i->stopAnimating();
    // The error page replaces the failed one in the same web view, with no base URL.
    web.loadHTMLString(failedLoadPageHTML(error), std::nullopt);
}

bool WebViewPopupVC_iPad::setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) {
    if (name == "titleLabel") {
        _titleLabel = std::dynamic_pointer_cast<UILabel>(object);
        return true;
    }
    if (name == "indicatorView") {
        _indicatorView = std::dynamic_pointer_cast<UIActivityIndicatorView>(object);
        return true;
    }
    if (name == "mainWebView") {
        _mainWebView = std::dynamic_pointer_cast<UIWebView>(object);
        return true;
    }
    if (name == "closeButton") {
        _closeButton = std::dynamic_pointer_cast<UIButton>(object);
        return true;
    }
    return UIViewController::setOutlet(name, object);
}

void WebViewPopupVC_iPad::registerNib() {
    static dispatch_once_t once;
    dispatch_once(&once, [] {
        UINib::registerNib("WebViewPopupVC_iPad", [](const std::shared_ptr<UIResponder>& owner) {
            // A dimmed cover with a centred panel; the panel keeps its margins as the cover resizes.
            const CGRect screen = UIScreen::mainScreen()->bounds();
            auto root = std::make_shared<UIView>(CGRectMake(0, 0, screen.size.width, screen.size.height));
            root->setBackgroundColor(UIColor(0, 0, 0, 0.7));
            // The panel keeps 40 points at the sides and bottom and 60 at the top; on a 1024 by
            // 768 screen it is 944 by 668 at (40, 60), with a 50-point header strip.
            const CGFloat margin = 40, top = 60, header = 50;
            auto panel = std::make_shared<UIView>(
                CGRectMake(margin, top, root->width() - 2 * margin, root->height() - top - margin));
            panel->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
            panel->setBackgroundColor(UIColor::colorWithHexString("1D1D1D"));
            panel->layer()->setCornerRadius(6);
            // Clipping makes the web view follow the panel's rounded corners.
            panel->setClipsToBounds(true);
            // Indented 60 points on each side, the centred title stays clear of the close button,
            // which takes the right 90 points.
            auto title = std::make_shared<UILabel>(CGRectMake(60, 0, panel->width() - 120, header));
            title->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
            title->setTextAlignment(NSTextAlignmentCenter);
            title->setTextColor(UIColor::whiteColor());
            title->setFont(AppearanceManager::helveticaNeueLightFontOfSize(21));
            auto close = UIButton::buttonWithType(UIButtonTypeCustom);
            close->setFrame(CGRectMake(panel->width() - 90, 0, 80, header));
            close->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
            close->setTitle(std::string("CLOSE"), UIControlStateNormal);
            close->setTitleColor(AppearanceManager::appDarkYellowColor(), UIControlStateNormal);
            if (auto label = close->titleLabel()) label->setFont(UIFont::fontWithName("HelveticaNeue", 17));
            // The web view fills the panel under the header and grows with it.
            auto web = std::make_shared<UIWebView>(CGRectMake(0, header, panel->width(), panel->height() - header));
            web->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
            web->setBackgroundColor(UIColor::whiteColor());
            auto indicator = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyleGray);
            // Centred on the panel with all margins flexible, so it stays centred as the panel
            // resizes; added last, it draws above the web view.
            indicator->setCenter({panel->width() / 2, panel->height() / 2});
            indicator->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin |
                                           UIViewAutoresizingFlexibleRightMargin | UIViewAutoresizingFlexibleTopMargin |
                                           UIViewAutoresizingFlexibleBottomMargin);
            panel->addSubview(title);
            panel->addSubview(close);
            panel->addSubview(web);
            panel->addSubview(indicator);
            root->addSubview(panel);
            if (auto popup = std::dynamic_pointer_cast<WebViewPopupVC_iPad>(owner)) {
                // The popup receives the web view's delegate calls through a weak pointer; the
                // close handler holds it weakly too and does nothing once it is gone.
                web->setDelegate(std::weak_ptr<UIWebViewDelegate>(popup));
                std::weak_ptr<WebViewPopupVC_iPad> weak = popup;
                close->addTarget(
                    popup.get(),
                    [weak](UIControl&) {
                        if (auto self = weak.lock()) self->close();
                    },
                    UIControlEventTouchUpInside);
            }
            UINib::Contents contents;
            contents.topLevelObjects = {root};
            contents.outlets = {{"view", root},
                                {"titleLabel", title},
                                {"indicatorView", indicator},
                                {"mainWebView", web},
                                {"closeButton", close}};
            return contents;
        });
    });
}
