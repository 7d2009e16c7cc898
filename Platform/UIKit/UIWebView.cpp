#include "UIWebView.h"

#include <algorithm>
#include <mutex>

#include <cairo.h>

#include "Foundation/NSLog.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/Singleton.h"
#include "Network/HTTPClient.h"
#include "Network/URLUtilities.h"
#include "Render/CairoDrawing.h"
#include "Render/HTMLPage.h"
#include "UITapGestureRecognizer.h"

namespace {
std::mutex gFetchMutex;
UIWebView::Fetch gFetch;
const GlobalStateReset kWebViewFetchReset(ResetStage::Settings, [] { UIWebView::setFetchFunction(nullptr); });

HTTPRequest httpRequestFor(const UIWebViewRequest& request) {
    HTTPRequest r;
    r.url = request.url;
    r.cachePolicy = static_cast<NSURLRequestCachePolicy>(std::clamp(request.cachePolicy, 0, 3));
    r.HTTPShouldHandleCookies = request.HTTPShouldHandleCookies;
    r.timeoutInterval = request.timeoutInterval > 0 ? request.timeoutInterval : kDefaultRequestTimeout;
    for (const auto& [k, v] : request.headers) r.headers.setValue(v, k);
    return r;
}

std::shared_ptr<HTTPClient> pageClient() {
    static auto client = HTTPClient::clientWithBaseURL("");
    return client;
}

std::string escapeHTML(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// The same document: only the fragment differs.
bool samePage(const std::string& a, const std::string& b) {
    return a.substr(0, a.find('#')) == b.substr(0, b.find('#'));
}
}  // namespace

// ---- page view ----------------------------------------------------------------

UIWebPageView::UIWebPageView(UIWebView* owner) : UIView(CGRectZero), _owner(owner) {}

void UIWebPageView::drawRect(CGRect) {
    detail::drawInCurrentContext([this](cairo_t* cr) {
        // Only the part inside the clip (the scroll view's visible area) is laid down.
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
        drawPage(cr, CGRectMake(x0, y0, x1 - x0, y1 - y0));
    });
}

void UIWebPageView::drawPage(cairo_t* cr, CGRect rect) {
    if (!cr || !_owner || !_owner->_page) return;
    _owner->_page->draw(cr, CGRectIntersection(rect, bounds()));
}

// ---- fetching -------------------------------------------------------------------

void UIWebView::setFetchFunction(Fetch fetch) {
    std::lock_guard lock(gFetchMutex);
    gFetch = std::move(fetch);
}

void UIWebView::defaultFetch(const UIWebViewRequest& request, std::function<void(FetchResult)> completion) {
    pageClient()->dataTaskWithRequest(httpRequestFor(request), [completion](const HTTPResult& result) {
        FetchResult out;
        out.statusCode = result.response.statusCode;
        out.url = result.response.url;
        out.contentType = result.response.allHeaderFields.valueForKey("Content-Type").value_or("");
        out.body = result.body;
        // A server's error page is still a page to show.
        const bool statusOnly =
            result.error && result.error->code == NSURLErrorBadServerResponse && result.response.statusCode >= 300;
        if (result.error && !statusOnly) out.error = result.error;
        completion(std::move(out));
    });
}

// ---- the view -------------------------------------------------------------------

UIWebView::UIWebView(CGRect frame) : UIView(frame) {
    _scrollView = std::make_shared<UIScrollView>(bounds());
    _scrollView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    _scrollView->setAlwaysBounceVertical(true);
    addSubview(_scrollView);
    _pageView = std::make_shared<UIWebPageView>(this);
    _pageView->setBackgroundColor(UIColor::clearColor());
    _scrollView->addSubview(_pageView);
    auto tap = std::make_shared<UITapGestureRecognizer>(this, [this](UIGestureRecognizer& g) {
        if (g.state() == UIGestureRecognizerStateEnded) tapAtPoint(g.locationInView(this));
    });
    _pageView->addGestureRecognizer(tap);
}

UIWebView::~UIWebView() = default;

std::string UIWebView::pageTitle() const { return _page ? _page->title() : std::string(); }

CGFloat UIWebView::pageHeight() const { return _page ? _page->height() : 0; }

std::set<std::string> UIWebView::requestedImages() const {
    return _page ? _page->requestedImages() : std::set<std::string>();
}

void UIWebView::loadRequest(const UIWebViewRequest& request) { startLoad(request, UIWebViewNavigationTypeOther); }

void UIWebView::startLoad(const UIWebViewRequest& request, UIWebViewNavigationType type) {
    auto self = std::static_pointer_cast<UIWebView>(sharedView());
    if (auto d = delegate())
        if (auto ok = d->webViewShouldStartLoadWithRequest(*this, request, type); ok && !*ok) return;
    _request = request;
    _loading = true;
    unsigned long generation = ++_generation;
    if (auto d = delegate()) d->webViewDidStartLoad(*this);
    std::weak_ptr<UIWebView> weak = self;
    auto deliver = [weak, generation, url = request.url](FetchResult result) {
        NSRunLoop::mainRunLoop().post([weak, generation, url, result = std::move(result)] {
            auto me = weak.lock();
            if (!me || me->_generation != generation || !me->_loading) return;
            me->_loading = false;
            if (result.error) {
                if (auto d = me->delegate()) d->webViewDidFailLoadWithError(*me, *result.error);
                return;
            }
            me->_body = result.body;
            me->_status = result.statusCode;
            me->showPage(result.body, result.url.empty() ? url : result.url, result.contentType);
            if (!me->_page) {
                if (auto d = me->delegate())
                    d->webViewDidFailLoadWithError(*me,
                                                   NSError::make(NSURLErrorDomain, NSURLErrorCannotDecodeContentData));
                return;
            }
            if (auto d = me->delegate()) d->webViewDidFinishLoad(*me);
        });
    };
    if (!URLIsHTTP(request.url)) {
        deliver({0, {}, NSError::make(NSURLErrorDomain, NSURLErrorUnsupportedURL), {}, {}});
        return;
    }
    Fetch fetch;
    {
        std::lock_guard lock(gFetchMutex);
        fetch = gFetch;
    }
    if (fetch)
        fetch(request, deliver);
    else
        defaultFetch(request, deliver);
}

void UIWebView::loadHTMLString(const std::string& html, const std::optional<std::string>& baseURL) {
    auto self = std::static_pointer_cast<UIWebView>(sharedView());
    UIWebViewRequest r;
    r.url = baseURL.value_or("about:blank");
    _request = r;
    _loading = true;
    unsigned long generation = ++_generation;
    if (auto d = delegate()) d->webViewDidStartLoad(*this);
    std::weak_ptr<UIWebView> weak = self;
    NSRunLoop::mainRunLoop().post([weak, generation, html, base = r.url] {
        auto me = weak.lock();
        if (!me || me->_generation != generation) return;
        me->_loading = false;
        me->_body = html;
        me->_status = 200;
        me->showPage(html, base, "text/html");
        if (auto d = me->delegate()) d->webViewDidFinishLoad(*me);
    });
}

void UIWebView::reload() {
    if (_request) startLoad(*_request, UIWebViewNavigationTypeReload);
}

void UIWebView::stopLoading() {
    _loading = false;
    ++_generation;
}

void UIWebView::showPage(const std::string& body, const std::string& url, const std::string& contentType) {
    std::string html = body;
    if (contentType.rfind("text/plain", 0) == 0) html = "<pre>" + escapeHTML(body) + "</pre>";
    _pageURL = url;
    _pendingImages = 0;
    std::weak_ptr<UIWebView> weak = std::static_pointer_cast<UIWebView>(sharedView());
    // Image requests made during the layout are started once it is done.
    auto wanted = std::make_shared<std::vector<std::string>>();
    _page = detail::HTMLPage::create(html, url, [wanted](const std::string& image) { wanted->push_back(image); });
    if (!_page) {
        PLog("UIWebView", "the page at {} cannot be shown", url);
        layoutPage(true);
        return;
    }
    layoutPage(true);
    _scrollView->setContentOffset(_scrollView->minimumContentOffset());
    std::size_t started = 0;
    for (const auto& image : *wanted)
        if (started++ < kMaximumImages) fetchImage(image);
}

void UIWebView::fetchImage(const std::string& url) {
    ++_pendingImages;
    std::weak_ptr<UIWebView> weak = std::static_pointer_cast<UIWebView>(sharedView());
    const unsigned long generation = _generation;
    HTTPRequest request;
    request.url = url;
    pageClient()->dataTaskWithRequest(request, [weak, generation, url](const HTTPResult& result) {
        auto me = weak.lock();
        if (!me || me->_generation != generation || !me->_page) return;
        if (me->_pendingImages > 0) --me->_pendingImages;
        std::optional<std::string> bytes;
        if (!result.error) bytes = result.body;
        if (me->_page->setImageData(url, bytes)) me->layoutPage(true);
    });
}

void UIWebView::layoutPage(bool force) {
    const CGFloat width = bounds().size.width;
    if (!_page) {
        _pageView->setFrame(CGRectMake(0, 0, width, 0));
        _scrollView->setContentSize({width, 0});
        _pageView->setNeedsDisplay();
        return;
    }
    if (!force && width == _laidOutWidth) return;
    _laidOutWidth = width;
    const CGFloat height = width > 0 ? _page->layout(width, bounds().size.height) : 0;
    _pageView->setFrame(CGRectMake(0, 0, width, height));
    _scrollView->setContentSize({width, height});
    _pageView->setNeedsDisplay();
}

void UIWebView::layoutSubviews() {
    UIView::layoutSubviews();
    layoutPage(false);
}

std::optional<std::string> UIWebView::linkAtPoint(CGPoint pointInView) {
    if (!_page) return std::nullopt;
    CGPoint p = convertPointToView(pointInView, _pageView.get());
    if (!CGRectContainsPoint(_pageView->bounds(), p)) return std::nullopt;
    return _page->linkAtPoint(p);
}

void UIWebView::tapAtPoint(CGPoint pointInView) {
    auto link = linkAtPoint(pointInView);
    if (!link) return;
    // Only web addresses are followed; mail, script and file links are not.
    if (!URLIsHTTP(*link)) {
        PLog("UIWebView", "not following {}", *link);
        return;
    }
    if (samePage(*link, _pageURL)) return;
    startLoad(UIWebViewRequest::requestWithURL(*link), UIWebViewNavigationTypeLinkClicked);
}
