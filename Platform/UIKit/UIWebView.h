#pragma once
// A web view that shows pages: a request is fetched through the HTTP client
// (the shared cookie storage and URL cache apply; a test may inject the
// fetch), the page is laid out and drawn by litehtml inside the view's scroll
// view, its images load through the same client, and a tap on a link loads
// that link after asking the delegate. Only http and https addresses are
// fetched or followed; others fail with NSURLErrorUnsupportedURL. No script
// runs. The delegate hears should-start, did-start, then did-finish or
// did-fail, the last two on the main queue.
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "Foundation/NSError.h"
#include "Foundation/NSRunLoop.h"
#include "UIScrollView.h"

class UIWebView;
typedef struct _cairo cairo_t;

namespace detail {
class HTMLPage;
struct HTMLPageImage;
class HTMLPagePictureBudget;
}

struct UIWebViewRequest {
    std::string url;
    // The values of NSURLRequestCachePolicy (0: the protocol's policy).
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
    // Nothing: not implemented (the load goes ahead).
    virtual std::optional<bool> webViewShouldStartLoadWithRequest(UIWebView&, const UIWebViewRequest&,
                                                                  UIWebViewNavigationType) {
        return std::nullopt;
    }
    virtual void webViewDidStartLoad(UIWebView&) {}
    virtual void webViewDidFinishLoad(UIWebView&) {}
    virtual void webViewDidFailLoadWithError(UIWebView&, const NSError&) {}
};

// The page's own view inside the scroll view, as tall as the page.
class UIWebPageView : public UIView {
public:
    explicit UIWebPageView(UIWebView* owner);
    // Draws the page part inside rect (its own coordinates) into cr.
    void drawPage(cairo_t* cr, CGRect rect);
    void drawRect(CGRect rect) override;

private:
    UIWebView* _owner;
};

class UIWebView : public UIView {
public:
    struct FetchResult {
        long statusCode = 0;
        std::string body;
        std::optional<NSError> error;
        // The address after redirects (empty: the request's).
        std::string url;
        std::string contentType;
    };
    // Runs the request and calls the completion once, from any thread.
    using Fetch = std::function<void(const UIWebViewRequest&, std::function<void(FetchResult)>)>;
    // nullptr restores the default (the HTTP client).
    static void setFetchFunction(Fetch fetch);
    static void defaultFetch(const UIWebViewRequest& request, std::function<void(FetchResult)> completion);
    // At most this many images are loaded for one page.
    static constexpr std::size_t kMaximumImages = 64;
    // A page not laid out by then fails to load (the page budgets keep real
    // pages far below it).
    static constexpr double kLayoutTimeLimit = 10;

    explicit UIWebView(CGRect frame = CGRectZero);
    ~UIWebView() override;

    std::shared_ptr<UIWebViewDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<UIWebViewDelegate> d) { _delegate = std::move(d); }
    const std::shared_ptr<UIScrollView>& scrollView() const { return _scrollView; }
    const std::shared_ptr<UIWebPageView>& pageView() const { return _pageView; }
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
    // The shown page's address after redirects, and its <title>.
    const std::string& pageURL() const { return _pageURL; }
    std::string pageTitle() const;
    // Whether a page is laid out, and its height in points. Pages are parsed
    // and laid out on the page thread; the load finishes (or fails, when the
    // page is past a budget) once the first layout is back.
    bool hasPage() const { return static_cast<bool>(_page); }
    CGFloat pageHeight() const;
    // Whether a layout (for a new width, or with pictures that arrived) is
    // under way; the page shown is the previous one meanwhile.
    bool isLayingOut() const { return _layoutRequest != _layoutApplied; }
    // Images of the shown page asked for, and those not yet shown
    // (on their way, being decoded, or waiting for the layout that shows them).
    std::set<std::string> requestedImages() const;
    std::size_t pendingImageCount() const { return _pendingImages; }
    // The pictures decoded for the page, by address (those past the page's
    // budgets, or not pictures at all, are absent).
    std::shared_ptr<const std::map<std::string, std::shared_ptr<const detail::HTMLPageImage>>> decodedImages() const {
        return _images;
    }
    // The link under a point of the web view, if any (the scroll offset applies).
    std::optional<std::string> linkAtPoint(CGPoint pointInView);
    // A person's tap at a point of the web view: a link under it is followed.
    void tapAtPoint(CGPoint pointInView);
    // Nothing runs here; the answer is always empty.
    std::string stringByEvaluatingJavaScriptFromString(const std::string&) { return {}; }

    void layoutSubviews() override;

private:
    friend class UIWebPageView;
    void startLoad(const UIWebViewRequest& request, UIWebViewNavigationType type);
    void showPage(const std::string& body, const std::string& url, const std::string& contentType);
    void requestLayout();
    struct LayoutResult;
    void layoutDone(const LayoutResult& result);
    void layoutTimedOut();
    void failLoad(const NSError& error);
    void setPageFrames(CGFloat height);
    void fetchImage(const std::string& url);
    void imageArrived(const std::string& url, std::shared_ptr<const detail::HTMLPageImage> image);
    // Pictures of the page shown so far stop decoding.
    void abandonPictures();

    std::weak_ptr<UIWebViewDelegate> _delegate;
    std::shared_ptr<UIScrollView> _scrollView;
    std::shared_ptr<UIWebPageView> _pageView;
    std::shared_ptr<detail::HTMLPage> _page;
    bool _scalesPageToFit = false, _loading = false;
    std::optional<UIWebViewRequest> _request;
    std::string _body, _pageURL;
    long _status = 0;
    unsigned long _generation = 0;
    // The text being shown and its decoded pictures, handed to each layout.
    std::shared_ptr<const std::string> _html;
    std::shared_ptr<const std::map<std::string, std::shared_ptr<const detail::HTMLPageImage>>> _images;
    // The newest layout asked for: older ones are skipped or dropped.
    std::shared_ptr<std::atomic<unsigned long>> _latestLayout = std::make_shared<std::atomic<unsigned long>>(0);
    unsigned long _layoutRequest = 0, _layoutApplied = 0;
    bool _awaitingFirstLayout = false;
    std::optional<TimerToken> _layoutDeadline;
    std::size_t _pendingImages = 0, _startedImages = 0, _imageBytes = 0;
    // What the pictures of the page shown may still cost.
    std::shared_ptr<detail::HTMLPagePictureBudget> _pictures;
    // Pictures decoded since the newest layout asked for, and those it shows.
    std::size_t _imagesWaitingForLayout = 0, _imagesInLatestLayout = 0;
    CGFloat _laidOutWidth = 0;
};
