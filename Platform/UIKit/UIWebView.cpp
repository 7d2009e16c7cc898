#include "UIWebView.h"

#include <algorithm>
#include <mutex>

#include <curl/curl.h>

#include "Foundation/Dispatch.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/Singleton.h"
#include "Network/CurlSupport.h"
#include "Network/URLUtilities.h"

namespace {
std::mutex gFetchMutex;
UIWebView::Fetch gFetch;
const GlobalStateReset kWebViewFetchReset(ResetStage::Settings, [] { UIWebView::setFetchFunction(nullptr); });

bool isWebAddress(const std::string& url) {
    std::string lower = url.substr(0, 8);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
}

std::size_t appendBody(char* data, std::size_t size, std::size_t n, void* user) {
    static_cast<std::string*>(user)->append(data, size * n);
    return size * n;
}
}  // namespace

void UIWebView::setFetchFunction(Fetch fetch) {
    std::lock_guard lock(gFetchMutex);
    gFetch = std::move(fetch);
}

void UIWebView::defaultFetch(const UIWebViewRequest& request, std::function<void(FetchResult)> completion) {
    dispatch_async(dispatch_get_global_queue(), [request, completion] {
        FetchResult result;
        if (URLHostIsPlaceholder(request.url)) {
            result.error = detail::offlineError(request.url);
            completion(result);
            return;
        }
        detail::ensureCurlGlobal();
        CURL* curl = curl_easy_init();
        if (!curl) {
            result.error = NSError::make(NSURLErrorDomain, NSURLErrorCannotConnectToHost);
            completion(result);
            return;
        }
        curl_slist* headers = nullptr;
        for (auto& [k, v] : request.headers) headers = curl_slist_append(headers, (k + ": " + v).c_str());
        detail::setCommonOptions(curl, request.url);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT,
                         static_cast<long>(request.timeoutInterval > 0 ? request.timeoutInterval : 60));
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendBody);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &result.body);
        CURLcode rc = curl_easy_perform(curl);
        if (rc == CURLE_OK) {
            curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.statusCode);
        } else {
            long code = rc == CURLE_OPERATION_TIMEDOUT ? NSURLErrorTimedOut : NSURLErrorCannotConnectToHost;
            result.error = NSError::make(NSURLErrorDomain, code, {{NSLocalizedDescriptionKey, curl_easy_strerror(rc)}});
        }
        curl_slist_free_all(headers);
        curl_easy_cleanup(curl);
        completion(result);
    });
}

UIWebView::UIWebView(CGRect frame) : UIView(frame) {
    _scrollView = std::make_shared<UIScrollView>(bounds());
    _scrollView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    addSubview(_scrollView);
}

void UIWebView::loadRequest(const UIWebViewRequest& request) {
    auto self = std::static_pointer_cast<UIWebView>(sharedView());
    if (auto d = delegate())
        if (auto ok = d->webViewShouldStartLoadWithRequest(*this, request, UIWebViewNavigationTypeOther); ok && !*ok)
            return;
    _request = request;
    _loading = true;
    unsigned long generation = ++_generation;
    if (auto d = delegate()) d->webViewDidStartLoad(*this);
    std::weak_ptr<UIWebView> weak = self;
    auto deliver = [weak, generation](FetchResult result) {
        NSRunLoop::mainRunLoop().post([weak, generation, result] {
            auto me = weak.lock();
            if (!me || me->_generation != generation || !me->_loading) return;
            me->_loading = false;
            if (result.error) {
                if (auto d = me->delegate()) d->webViewDidFailLoadWithError(*me, *result.error);
                return;
            }
            me->_body = result.body;
            me->_status = result.statusCode;
            if (auto d = me->delegate()) d->webViewDidFinishLoad(*me);
        });
    };
    if (!isWebAddress(request.url)) {
        deliver({0, {}, NSError::make(NSURLErrorDomain, NSURLErrorUnsupportedURL)});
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
    NSRunLoop::mainRunLoop().post([weak, generation, html] {
        auto me = weak.lock();
        if (!me || me->_generation != generation) return;
        me->_loading = false;
        me->_body = html;
        me->_status = 200;
        if (auto d = me->delegate()) d->webViewDidFinishLoad(*me);
    });
}

void UIWebView::reload() {
    if (_request) loadRequest(*_request);
}

void UIWebView::stopLoading() {
    _loading = false;
    ++_generation;
}
