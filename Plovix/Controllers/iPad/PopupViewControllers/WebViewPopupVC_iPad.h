#pragma once
// The iPad's web page screen: an overlay over a host screen's view with a
// title, a close control, a loading indicator and one catalogue-server page,
// loaded fresh (no cache, no cookie) each time. One at a time; it fades in
// and out over 0.3 seconds.
#include <memory>
#include <string>

#include "UIKit/UIActivityIndicatorView.h"
#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIViewController.h"
#include "UIKit/UIWebView.h"

class WebViewPopupVC_iPad : public UIViewController, public UIWebViewDelegate {
public:
    WebViewPopupVC_iPad(std::string urlString, std::string titleString);
    ~WebViewPopupVC_iPad() override;

    // Shows a new popup over the host (the one shown before goes at once).
    static std::shared_ptr<WebViewPopupVC_iPad> showOnViewController(UIViewController& host, const std::string& title,
                                                                     const std::string& urlStr);
    // The popup shown now, or nothing.
    static std::shared_ptr<WebViewPopupVC_iPad> presentedViewController();
    // Removes the shown popup at once; nothing when none is shown.
    static void hide();

    void viewDidLoad() override;
    void reloadWebView();
    void showPopup();
    void hidePopup(bool animated);
    void loadWebAddress(const std::string& address);
    void close();

    // UIWebViewDelegate
    std::optional<bool> webViewShouldStartLoadWithRequest(UIWebView&, const UIWebViewRequest& request,
                                                          UIWebViewNavigationType) override;
    void webViewDidStartLoad(UIWebView&) override;
    void webViewDidFinishLoad(UIWebView&) override;
    void webViewDidFailLoadWithError(UIWebView&, const NSError& error) override;

    bool promotionMode() const { return _promotionMode; }
    void setPromotionMode(bool p) { _promotionMode = p; }
    const std::string& urlString() const { return _urlString; }
    void setUrlString(std::string s) { _urlString = std::move(s); }
    const std::string& titleString() const { return _titleString; }
    void setTitleString(std::string s) { _titleString = std::move(s); }
    std::shared_ptr<UILabel> titleLabel() const { return _titleLabel.lock(); }
    std::shared_ptr<UIActivityIndicatorView> indicatorView() const { return _indicatorView.lock(); }
    std::shared_ptr<UIWebView> mainWebView() const { return _mainWebView.lock(); }
    std::shared_ptr<UIButton> closeButton() const { return _closeButton.lock(); }

    bool setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) override;
    static void registerNib();

private:
    bool _promotionMode = false;
    std::string _urlString, _titleString;
    std::weak_ptr<UILabel> _titleLabel;
    std::weak_ptr<UIActivityIndicatorView> _indicatorView;
    std::weak_ptr<UIWebView> _mainWebView;
    std::weak_ptr<UIButton> _closeButton;
};
