#pragma once
// A web view that loads pages without rendering them: a request is fetched
// through one injectable fetch function (by default a plain GET over
// libcurl on a worker thread, no cache, no cookies), and the delegate hears
// should-start, did-start, then did-finish or did-fail on the main queue.
// Only http and https addresses are fetched; others fail with
// NSURLErrorUnsupportedURL. The last page's body is kept for tests.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Foundation/NSError.h"
#include "UIScrollView.h"

class UIWebView;

struct UIWebViewRequest {
    std::string url;
    // 1: ignore any local cache (there is none here; kept for callers to state it).
    int cachePolicy = 0;
    bool HTTPShouldHandleCookies = true;
    double timeoutInterval = 60;
    std::map<std::string, std::string> headers;

    static UIWebViewRequest requestWithURL(std::string url) {
        UIWebViewRequest r;
        r.url = std::move(url);
        return r;
    }
};

enum UIWebViewNavigationType : int {
    UIWebViewNavigationTypeLinkClicked = 0,
    UIWebViewNavigationTypeFormSubmitted = 1,
    UIWebViewNavigationTypeBackForward = 2,
    UIWebViewNavigationTypeReload = 3,
    UIWebViewNavigationTypeFormResubmitted = 4,
    UIWebViewNavigationTypeOther = 5,
};

class UIWebViewDelegate {
public:
    virtual ~UIWebViewDelegate() = default;
    virtual std::optional<bool> webViewShouldStartLoadWithRequest(UIWebView&, const UIWebViewRequest&,
                                                                  UIWebViewNavigationType) {
        return std::nullopt;
    }
    virtual void webViewDidStartLoad(UIWebView&) {}
    virtual void webViewDidFinishLoad(UIWebView&) {}
    virtual void webViewDidFailLoadWithError(UIWebView&, const NSError&) {}
};

class UIWebView : public UIView {
public:
    struct FetchResult {
        long statusCode = 0;
        std::string body;
        std::optional<NSError> error;
    };
    // Runs the request and calls the completion once, from any thread.
    using Fetch = std::function<void(const UIWebViewRequest&, std::function<void(FetchResult)>)>;
    // nullptr restores the default.
    static void setFetchFunction(Fetch fetch);
    static void defaultFetch(const UIWebViewRequest& request, std::function<void(FetchResult)> completion);

    explicit UIWebView(CGRect frame = CGRectZero);

    std::shared_ptr<UIWebViewDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<UIWebViewDelegate> d) { _delegate = std::move(d); }
    const std::shared_ptr<UIScrollView>& scrollView() const { return _scrollView; }
    bool scalesPageToFit() const { return _scalesPageToFit; }
    void setScalesPageToFit(bool s) { _scalesPageToFit = s; }

    void loadRequest(const UIWebViewRequest& request);
    void loadHTMLString(const std::string& html, const std::optional<std::string>& baseURL);
    void reload();
    void stopLoading();
    bool isLoading() const { return _loading; }
    const std::optional<UIWebViewRequest>& request() const { return _request; }
    // What the last finished load brought.
    const std::string& pageBody() const { return _body; }
    long lastStatusCode() const { return _status; }
    // Nothing runs here; the answer is always empty.
    std::string stringByEvaluatingJavaScriptFromString(const std::string&) { return {}; }

private:
    std::weak_ptr<UIWebViewDelegate> _delegate;
    std::shared_ptr<UIScrollView> _scrollView;
    bool _scalesPageToFit = false, _loading = false;
    std::optional<UIWebViewRequest> _request;
    std::string _body;
    long _status = 0;
    unsigned long _generation = 0;
};
