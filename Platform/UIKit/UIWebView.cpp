/*
 * Shows a web page inside a scroll view. A load either fetches a request (through the fetch
 * function set with setFetchFunction, else the shared HTTP client) or takes an HTML string, and
 * both end in showPage, which lays the page out through detail::runPageWork. Each load bumps
 * `_generation`, and every answer posted back (fetch, layout, image decode, deadline) checks it
 * and drops itself once a newer load or stopLoading has come. The first layout of a load finishes
 * or fails it and starts the image fetches; each decoded image asks for a fresh layout; a deadline
 * fails the load when no first layout comes in time.
 */
#include "UIWebView.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include <cairo.h>

#include "FontMetrics.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/Singleton.h"
#include "ImageDecoder.h"
#include "Network/HTTPClient.h"
#include "Network/URLUtilities.h"
#include "Render/CairoDrawing.h"
#include "Render/HTMLPage.h"
#include "Render/PageWorker.h"
#include "UIScreen.h"
#include "UITapGestureRecognizer.h"

namespace {
// Guards gFetch: startLoad copies the function under the lock and calls the copy after releasing
// it, so a fetch that itself calls setFetchFunction cannot deadlock on this non-recursive mutex.
std::mutex gFetchMutex;
UIWebView::Fetch gFetch;
const GlobalStateReset kWebViewFetchReset(ResetStage::Settings, [] { UIWebView::setFetchFunction(nullptr); });

// The cache policy is clamped to 0–3, so 7 becomes 3 and -1 becomes 0. A timeout of zero or less
// takes kDefaultRequestTimeout.
HTTPRequest httpRequestFor(const UIWebViewRequest& request) {
    HTTPRequest r;
    r.url = request.url;
    r.cachePolicy = static_cast<NSURLRequestCachePolicy>(std::clamp(request.cachePolicy, 0, 3));
    r.HTTPShouldHandleCookies = request.HTTPShouldHandleCookies;
    r.timeoutInterval = request.timeoutInterval > 0 ? request.timeoutInterval : kDefaultRequestTimeout;
    // setValue takes the value first and the key second.
    for (const auto& [k, v] : request.headers) r.headers.setValue(v, k);
    return r;
}

// A function-local static, made once on first call and shared by page and image fetches.
std::shared_ptr<HTTPClient> pageClient() {
    static auto client = HTTPClient::clientWithBaseURL("");
    return client;
}

// Only <, > and & are replaced, enough for text placed in element content; "a<b&c" becomes
// "a&lt;b&amp;c".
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

// A picture's answer is held in memory: none is larger than this.
constexpr std::uint64_t kMaximumImageBytes = detail::kMaxImageBytes;

// A page that arrived but is not shown, and why: the failure page says it.
NSError pageRefusal(const std::string& reason) {
    // Every refusal has this one code, so a delegate can tell refusals apart only by their
    // description.
    return NSError::make(NSURLErrorDomain, NSURLErrorCannotDecodeContentData, {{NSLocalizedDescriptionKey, reason}});
}

// What a page's fetch failed of, said as the page budgets say it.
NSError pageFetchError(const NSError& error) {
    // The size-limit and decoding errors become refusals with a readable reason; every other error
    // passes through unchanged.
    if (error.domain == NSURLErrorDomain && error.code == NSURLErrorDataLengthExceedsMaximum)
        return pageRefusal("The page is too large.");
    if (error.domain == NSURLErrorDomain && error.code == NSURLErrorCannotDecodeContentData)
        return pageRefusal("The page's compression cannot be read.");
    return error;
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
    // Nothing is drawn before a page is laid out or after a refusal or timeout resets it. The rect
    // is cut to bounds so drawing stays inside the page view.
    if (!cr || !_owner || !_owner->_page) return;
    _owner->_page->draw(cr, CGRectIntersection(rect, bounds()));
}

// ---- fetching -------------------------------------------------------------------

void UIWebView::setFetchFunction(Fetch fetch) {
    std::lock_guard lock(gFetchMutex);
    gFetch = std::move(fetch);
}

// Only used when no fetch function is set.
void UIWebView::defaultFetch(const UIWebViewRequest& request, std::function<void(FetchResult)> completion) {
    HTTPRequest page = httpRequestFor(request);
    // A page sent compressed (never asked for) is read all the same, within
    // the page's size budget however well it packs.
    page.decodesContentEncoding = true;
    page.maximumBodySize = detail::HTMLPageBudget::kMaximumSize;
    pageClient()->dataTaskWithRequest(std::move(page), [completion, url = request.url](const HTTPResult& result) {
        FetchResult out;
        out.statusCode = result.response.statusCode;
        out.url = result.response.url;
        out.contentType = result.response.allHeaderFields.valueForKey("Content-Type").value_or("");
        out.body = result.body;
        // A server's error page is still a page to show.
        const bool statusOnly =
            result.error && result.error->code == NSURLErrorBadServerResponse && result.response.statusCode >= 300;
        if (result.error && !statusOnly) {
            out.error = pageFetchError(*result.error);
            // When the mapping changed the description, both are logged, the mapped one first and
            // the original in parentheses.
            const std::string why = result.error->localizedDescription(), said = out.error->localizedDescription();
            PLog("UIWebView", "the page at {} is not shown: {}", url, said == why ? why : said + " (" + why + ")");
        }
        // Here completion is startLoad's deliver, which posts the result to the main run loop
        // itself.
        completion(std::move(out));
    });
}

// ---- the view -------------------------------------------------------------------

UIWebView::UIWebView(CGRect frame) : UIView(frame) {
    // The scroll view fills the web view and resizes with it; the page view is its content, sized
    // by setPageFrames.
    _scrollView = std::make_shared<UIScrollView>(bounds());
    _scrollView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    _scrollView->setAlwaysBounceVertical(true);
    addSubview(_scrollView);
    _pageView = std::make_shared<UIWebPageView>(this);
    _pageView->setBackgroundColor(UIColor::clearColor());
    _scrollView->addSubview(_pageView);
    // The location is taken in the web view's coordinates; tapAtPoint converts it into the page
    // view.
    auto tap = std::make_shared<UITapGestureRecognizer>(this, [this](UIGestureRecognizer& g) {
        if (g.state() == UIGestureRecognizerStateEnded) tapAtPoint(g.locationInView(this));
    });
    _pageView->addGestureRecognizer(tap);
}

// Marks the picture budget abandoned so queued decodes holding it return nothing.
UIWebView::~UIWebView() { abandonPictures(); }

void UIWebView::abandonPictures() {
    // Decodes already queued keep their own handle on the budget; abandon is what stops them,
    // since reset only drops this view's handle.
    if (_pictures) _pictures->abandon();
    _pictures.reset();
}

std::string UIWebView::pageTitle() const { return _page ? _page->title() : std::string(); }

CGFloat UIWebView::pageHeight() const { return _page ? _page->height() : 0; }

std::set<std::string> UIWebView::requestedImages() const {
    return _page ? _page->requestedImages() : std::set<std::string>();
}

void UIWebView::loadRequest(const UIWebViewRequest& request) { startLoad(request, UIWebViewNavigationTypeOther); }

void UIWebView::startLoad(const UIWebViewRequest& request, UIWebViewNavigationType type) {
    // sharedView needs this view to be held by a shared_ptr already.
    auto self = std::static_pointer_cast<UIWebView>(sharedView());
    if (auto d = delegate())
        if (auto ok = d->webViewShouldStartLoadWithRequest(*this, request, type); ok && !*ok) return;
    _request = request;
    _loading = true;
    abandonPictures();
    // The new generation makes every callback from the previous load drop itself.
    unsigned long generation = ++_generation;
    if (auto d = delegate()) d->webViewDidStartLoad(*this);
    std::weak_ptr<UIWebView> weak = self;
    auto deliver = [weak, generation, url = request.url](FetchResult result) {
        NSRunLoop::mainRunLoop().post([weak, generation, url, result = std::move(result)] {
            auto me = weak.lock();
            // Dropped when the view is gone, a newer load has started, or stopLoading cleared
            // `_loading`.
            if (!me || me->_generation != generation || !me->_loading) return;
            if (result.error) {
                me->failLoad(*result.error);
                return;
            }
            me->_body = result.body;
            me->_status = result.statusCode;
            // The load finishes once the page is laid out.
            me->showPage(result.body, result.url.empty() ? url : result.url, result.contentType);
        });
    };
    // A non-HTTP URL fails through deliver too, so the failure reaches the delegate from the main
    // run loop, after webViewDidStartLoad, like any other.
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

// No delegate consent and no fetch; posting still lets webViewDidStartLoad come before showPage.
void UIWebView::loadHTMLString(const std::string& html, const std::optional<std::string>& baseURL) {
    auto self = std::static_pointer_cast<UIWebView>(sharedView());
    UIWebViewRequest r;
    r.url = baseURL.value_or("about:blank");
    _request = r;
    _loading = true;
    abandonPictures();
    unsigned long generation = ++_generation;
    if (auto d = delegate()) d->webViewDidStartLoad(*this);
    std::weak_ptr<UIWebView> weak = self;
    NSRunLoop::mainRunLoop().post([weak, generation, html, base = r.url] {
        auto me = weak.lock();
        // No `_loading` check is needed: stopLoading also bumps the generation, which this check
        // catches.
        if (!me || me->_generation != generation) return;
        me->_body = html;
        me->_status = 200;
        me->showPage(html, base, "text/html");
    });
}

void UIWebView::reload() {
    // Does nothing before the first load.
    if (_request) startLoad(*_request, UIWebViewNavigationTypeReload);
}

// Tells the delegate nothing and keeps whatever page is already shown.
void UIWebView::stopLoading() {
    _loading = false;
    _awaitingFirstLayout = false;
    abandonPictures();
    ++_generation;
}

void UIWebView::failLoad(const NSError& error) {
    _loading = false;
    if (auto d = delegate()) d->webViewDidFailLoadWithError(*this, error);
}

void UIWebView::showPage(const std::string& body, const std::string& url, const std::string& contentType) {
    std::string html = body;
    // rfind at position 0 is a prefix test, so "text/plain; charset=utf-8" is wrapped and escaped
    // too.
    if (contentType.rfind("text/plain", 0) == 0) html = "<pre>" + escapeHTML(body) + "</pre>";
    _pageURL = url;
    _html = std::make_shared<const std::string>(std::move(html));
    // Resets the image map, the counts and the picture budget for the new page, so nothing from
    // the previous page carries over.
    _images = std::make_shared<const detail::HTMLPageImages>();
    _pendingImages = _startedImages = _imageBytes = 0;
    abandonPictures();
    _pictures = std::make_shared<detail::HTMLPagePictureBudget>();
    _imagesWaitingForLayout = _imagesInLatestLayout = 0;
    _awaitingFirstLayout = true;
    requestLayout();
    // A page the budgets let through is laid out far sooner; this is the
    // promise to the person waiting, whatever the layout engine does.
    if (_layoutDeadline) NSRunLoop::mainRunLoop().cancel(*_layoutDeadline);
    std::weak_ptr<UIWebView> weak = std::static_pointer_cast<UIWebView>(sharedView());
    // The captured generation keeps an old page's deadline from failing a newer load.
    _layoutDeadline = NSRunLoop::mainRunLoop().scheduleAfter(kLayoutTimeLimit, [weak, generation = _generation] {
        if (auto me = weak.lock(); me && me->_generation == generation) me->layoutTimedOut();
    });
}

// Carries its request number and generation so layoutDone can drop any layout that is not the
// latest.
struct UIWebView::LayoutResult {
    unsigned long request = 0, generation = 0;
    std::shared_ptr<detail::HTMLPage> page;
    std::string refusal;
    std::vector<std::string> images;
    CGFloat width = 0, height = 0;
};

void UIWebView::requestLayout() {
    if (!_html) return;
    const CGFloat width = bounds().size.width;
    _laidOutWidth = width;
    // Images that arrived since the last request count toward this one; when it lands, layoutDone
    // takes them off `_pendingImages`.
    _imagesInLatestLayout += std::exchange(_imagesWaitingForLayout, 0);
    const unsigned long request = ++_layoutRequest;
    // The worker reads this shared counter to skip work already superseded.
    _latestLayout->store(request);
    std::weak_ptr<UIWebView> weak = std::static_pointer_cast<UIWebView>(sharedView());
    // Everything the worker needs is captured by value or shared pointer, so it never touches the
    // view itself.
    detail::runPageWork([weak, latest = _latestLayout, request, generation = _generation, html = _html, base = _pageURL,
                         images = _images, metrics = FontMetrics::shared(), width,
                         viewportHeight = bounds().size.height]() -> std::function<void()> {
        if (latest->load() != request) return nullptr;  // a newer layout is asked for
        auto result = std::make_shared<LayoutResult>();
        result->request = request;
        result->generation = generation;
        result->width = width;
        // Not the result itself: the page keeps its callback.
        auto wanted = std::make_shared<std::vector<std::string>>();
        detail::HTMLPage::Options options;
        options.imageRequest = [wanted](const std::string& url) { wanted->push_back(url); };
        options.images = images;
        options.metrics = metrics;
        // When create returns null it fills refusal with the reason.
        result->page = detail::HTMLPage::create(*html, base, std::move(options), &result->refusal);
        result->images = *wanted;
        // At width zero the page is created but not laid out, and its height stays 0.
        if (result->page && width > 0) result->height = result->page->layout(width, viewportHeight);
        // The closure holds only a weak handle; a nullptr return means there is nothing to apply.
        return [weak, result] {
            if (auto me = weak.lock()) me->layoutDone(*result);
        };
    });
}

void UIWebView::layoutDone(const LayoutResult& result) {
    if (result.request != _layoutRequest || result.generation != _generation) return;
    _layoutApplied = result.request;
    const bool first = std::exchange(_awaitingFirstLayout, false);
    if (first && _layoutDeadline) {
        NSRunLoop::mainRunLoop().cancel(*_layoutDeadline);
        _layoutDeadline.reset();
    }
    // Clamped so the count never wraps: pending 2 with 3 counted in this layout gives 0.
    _pendingImages -= std::min(_pendingImages, std::exchange(_imagesInLatestLayout, 0));
    // A refusal fails the load only on the first layout; a later one, for example after an image,
    // just leaves the page blank.
    if (!result.page) {
        PLog("UIWebView", "the page at {} is not shown: {}", _pageURL, result.refusal);
        _page.reset();
        setPageFrames(0);
        if (first) failLoad(pageRefusal(result.refusal));
        return;
    }
    _page = result.page;
    setPageFrames(result.height);
    if (!first) return;
    // Only a new page is scrolled to its top; relayouts for images or width keep the reader's
    // place.
    _scrollView->setContentOffset(_scrollView->minimumContentOffset());
    for (const auto& image : result.images)
        if (_startedImages < kMaximumImages) {
            ++_startedImages;
            fetchImage(image);
        }
    _loading = false;
    if (auto d = delegate()) d->webViewDidFinishLoad(*this);
}

void UIWebView::layoutTimedOut() {
    _layoutDeadline.reset();
    if (!_awaitingFirstLayout) return;
    // The layout is left to end on its own; its answer is dropped.
    _awaitingFirstLayout = false;
    // Bumping the request makes the running layout's answer fail the checks at 472 and 493.
    _latestLayout->store(++_layoutRequest);
    _layoutApplied = _layoutRequest;
    _page.reset();
    setPageFrames(0);
    PLog("UIWebView", "the page at {} took too long to lay out", _pageURL);
    failLoad(pageRefusal("The page took too long to lay out."));
}

void UIWebView::setPageFrames(CGFloat height) {
    const CGFloat width = bounds().size.width;
    // Uses the current bounds width, which can differ from the width the layout was made at.
    _pageView->setFrame(CGRectMake(0, 0, width, height));
    _scrollView->setContentSize({width, height});
    _pageView->setNeedsDisplay();
}

void UIWebView::fetchImage(const std::string& url) {
    ++_pendingImages;
    std::weak_ptr<UIWebView> weak = std::static_pointer_cast<UIWebView>(sharedView());
    const unsigned long generation = _generation;
    HTTPRequest request;
    request.url = url;
    // Caps a single answer; the sum over the page is checked again on arrival.
    request.maximumBodySize = kMaximumImageBytes;
    pageClient()->dataTaskWithRequest(request, [weak, generation, url](const HTTPResult& result) {
        auto me = weak.lock();
        // Dropped when the view is gone, the load was replaced, or the page was refused or
        // stopped.
        if (!me || me->_generation != generation || !me->_page || !me->_pictures) return;
        // The answers wait in memory for their decode: together they are bounded too.
        if (result.error || result.body.size() > detail::HTMLPageBudget::kMaximumImageBytes - me->_imageBytes) {
            me->imageArrived(url, nullptr);
            return;
        }
        // Only accepted answers add to the total, so it never exceeds the budget; showPage resets
        // it.
        me->_imageBytes += result.body.size();
        // At most at the size drawn, in pixels; a side the page leaves to the
        // picture at most at the screen's longer side.
        const auto screen = UIScreen::mainScreen();
        const CGFloat scale = screen->scale();
        const CGRect native = screen->nativeBounds();
        const auto longest = static_cast<std::size_t>(std::max(native.size.width, native.size.height));
        const CGSize drawn = me->_page->drawnImageSize(url);
        // For example, 100.4 points at scale 2 gives ceil(200.8) = 201 pixels. A side of 0 or less
        // takes the screen's longer native side.
        auto pixels = [&](CGFloat points) {
            return points > 0 ? std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(points * scale))) : longest;
        };
        detail::runPageWork([weak, generation, url, bytes = result.body, pictures = me->_pictures,
                             maxWidth = pixels(drawn.width),
                             maxHeight = pixels(drawn.height)]() -> std::function<void()> {
            // A page no longer shown decodes nothing more.
            if (pictures->abandoned()) return nullptr;
            // Decoded under the page's shared picture budget.
            auto image = detail::decodePageImage(bytes, maxWidth, maxHeight, *pictures);
            return [weak, generation, url, image] {
                auto me = weak.lock();
                if (me && me->_generation == generation) me->imageArrived(url, image);
            };
        });
    });
}

void UIWebView::imageArrived(const std::string& url, std::shared_ptr<const detail::HTMLPageImage> image) {
    if (!image) {
        // Drawn as absent: nothing to lay out again.
        if (_pendingImages > 0) --_pendingImages;
        return;
    }
    // Builds a new map rather than editing the old one, so layouts already running keep their own
    // snapshot.
    auto images = std::make_shared<detail::HTMLPageImages>(*_images);
    (*images)[url] = std::move(image);
    _images = std::move(images);
    // Counted until the next requestLayout moves it into `_imagesInLatestLayout`.
    ++_imagesWaitingForLayout;
    requestLayout();
}

void UIWebView::layoutSubviews() {
    UIView::layoutSubviews();
    // Only a width change lays the page out again; a height change alone does not.
    if (_html && bounds().size.width != _laidOutWidth) requestLayout();
}

std::optional<std::string> UIWebView::linkAtPoint(CGPoint pointInView) {
    if (!_page) return std::nullopt;
    CGPoint p = convertPointToView(pointInView, _pageView.get());
    // Points below the page's height fall outside the page view and find no link.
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
    // A link to the same page (differing only in its fragment) does nothing: no load and no
    // scroll.
    if (samePage(*link, _pageURL)) return;
    // Goes through startLoad so the delegate can refuse the click.
    startLoad(UIWebViewRequest::requestWithURL(*link), UIWebViewNavigationTypeLinkClicked);
}
