#pragma once
// The iPhone's web page screen: one catalogue-server page, loaded fresh
// (no cache, no cookie) each time, with a loading indicator; "CLOSE" when it
// was presented. The FAQ and order pages, the problem reports and the web
// promotion open in it.
#include <memory>
#include <string>

#include "Controllers/Parent/UIViewControllerExtended.h"
#include "UIKit/UIActivityIndicatorView.h"
#include "UIKit/UIWebView.h"

class WebViewController_iPhone : public UIViewControllerExtended, public UIWebViewDelegate {
public:
    WebViewController_iPhone();
    ~WebViewController_iPhone() override;

    // A new screen for the page, with a bottom inset of 0.
    static std::shared_ptr<WebViewController_iPhone> webViewControllerWithURL(const std::string& url);

    void viewDidLoad() override;
    void setupAppearance() override;
    void reloadWebView();
    void closeButtonClicked();

    // UIWebViewDelegate
    std::optional<bool> webViewShouldStartLoadWithRequest(UIWebView&, const UIWebViewRequest& request,
                                                          UIWebViewNavigationType) override;
    void webViewDidStartLoad(UIWebView&) override;
    void webViewDidFinishLoad(UIWebView&) override;
    void webViewDidFailLoadWithError(UIWebView&, const NSError& error) override;

    bool promotionMode() const { return _promotionMode; }
    void setPromotionMode(bool p) { _promotionMode = p; }
    double bottomInset() const { return _bottomInset; }
    void setBottomInset(double b) { _bottomInset = b; }
    std::shared_ptr<UIWebView> webView() const { return _webView.lock(); }
    std::shared_ptr<UIActivityIndicatorView> indicator() const { return _indicator.lock(); }
    const std::string& url() const { return _url; }
    void setUrl(std::string url) { _url = std::move(url); }

    bool setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) override;
    static void registerNib();

private:
    bool _promotionMode = false;
    double _bottomInset = 0;
    std::weak_ptr<UIWebView> _webView;
    std::weak_ptr<UIActivityIndicatorView> _indicator;
    std::string _url;
};
