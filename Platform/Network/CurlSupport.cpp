/*
 * Gives every libcurl transfer the same groundwork: one global initialisation, the options each
 * easy handle takes, and the mapping of curl results and header lines into NSURLErrorDomain errors
 * and HTTPResponse fields. setCommonOptions wires two callbacks into each handle. resolverStart
 * stops a placeholder host before any name look-up and reports other look-ups to an optional
 * observer. openSocket makes every socket close-on-exec. The observer is the one piece of shared
 * state: it is guarded by a single mutex, replaced through setLookupObserver and cleared at a
 * settings reset.
 */
#include "Network/CurlSupport.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include <sys/socket.h>

#include "Foundation/Singleton.h"
#include "Network/URLUtilities.h"

namespace {

// Function-local statics are made on first use, so the mutex and the observer exist whenever a
// callback or the reset reaches them.
std::mutex& lookupMutex() {
    static std::mutex m;
    return m;
}
detail::LookupObserver& lookupObserver() {
    static detail::LookupObserver observer;
    return observer;
}
// At a settings reset the observer is cleared, so one set before the reset is never called after
// it.
const GlobalStateReset kLookupObserverReset(ResetStage::Settings, [] { detail::setLookupObserver(nullptr); });

// Runs before curl looks a host up, also for a redirect's target: a
// placeholder host stops the transfer there, so no query leaves the machine.
int resolverStart(void* /*resolverState*/, void* /*reserved*/, void* easy) {
    // The effective URL is the address curl is about to fetch, so a redirect's target is judged
    // here too, not only the first address.
    char* url = nullptr;
    curl_easy_getinfo(static_cast<CURL*>(easy), CURLINFO_EFFECTIVE_URL, &url);
    const std::string address = url ? url : "";
    // A nonzero return makes curl abort the transfer. errorForCurlCode then sees the placeholder
    // URL and reports the failure as offline.
    if (URLHostIsPlaceholder(address)) return 1;
    // The observer is copied under the lock and called outside it. An observer that calls
    // setLookupObserver therefore does not deadlock, and a concurrent replacement cannot destroy
    // the function while it runs.
    detail::LookupObserver observer;
    {
        std::lock_guard lock(lookupMutex());
        observer = lookupObserver();
    }
    if (observer) observer(address);
    return 0;
}

// The sockets curl opens for us are never inherited by a program we start.
curl_socket_t openSocket(void* /*user*/, curlsocktype /*purpose*/, curl_sockaddr* address) {
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

}  // namespace

namespace detail {

void ensureCurlGlobal() {
    static std::once_flag once;
    // Concurrent first callers wait until the one initialisation has finished; later calls do
    // nothing.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

NSError makeURLError(long code, const std::string& description, const std::string& url) {
    nlohmann::json info = {{NSLocalizedDescriptionKey, description}, {NSURLErrorFailingURLStringErrorKey, url}};
    return NSError::make(NSURLErrorDomain, code, std::move(info));
}

NSError fileError(long code, const std::string& what, int error, const std::string& url) {
    // With what "Cannot create the download file" and ENOSPC, the description reads "Cannot create
    // the download file: " followed by the system's text for ENOSPC.
    NSError e = makeURLError(code, what + ": " + std::strerror(error), url);
    e.setUnderlyingPOSIXError(error);
    return e;
}

NSError offlineError(const std::string& url) {
    return makeURLError(NSURLErrorNotConnectedToInternet, "The Internet connection appears to be offline.", url);
}

NSError badStatusError(long status, const std::string& url) {
    nlohmann::json info = {{NSLocalizedDescriptionKey, "Request failed: status " + std::to_string(status)},
                           {kHTTPStatusCodeErrorKey, status},
                           {NSURLErrorFailingURLStringErrorKey, url}};
    return NSError::make(NSURLErrorDomain, NSURLErrorBadServerResponse, std::move(info));
}

std::optional<NSError> errorForCurlCode(CURLcode code, const std::string& url) {
    if (code == CURLE_OK) return std::nullopt;
    // This check comes before the switch: a transfer stopped by resolverStart reaches here with
    // some curl error code, and whatever that code is, a placeholder address is reported as
    // offline.
    if (URLHostIsPlaceholder(url)) return offlineError(url);
    // curl's own text is the description for every case below that has no fixed wording.
    const std::string text = curl_easy_strerror(code);
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
            return makeURLError(NSURLErrorTimedOut, "The request timed out.", url);
        case CURLE_UNSUPPORTED_PROTOCOL:
            return makeURLError(NSURLErrorUnsupportedURL, "unsupported URL", url);
        case CURLE_URL_MALFORMAT:
            return makeURLError(NSURLErrorBadURL, "bad URL", url);
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return makeURLError(NSURLErrorCannotFindHost, text, url);
        case CURLE_COULDNT_CONNECT:
            return makeURLError(NSURLErrorCannotConnectToHost, text, url);
        case CURLE_TOO_MANY_REDIRECTS:
            return makeURLError(NSURLErrorHTTPTooManyRedirects, text, url);
        case CURLE_PEER_FAILED_VERIFICATION:
            return makeURLError(NSURLErrorServerCertificateUntrusted, text, url);
        case CURLE_SSL_CONNECT_ERROR:
            return makeURLError(NSURLErrorSecureConnectionFailed, text, url);
        case CURLE_WRITE_ERROR:
            return makeURLError(NSURLErrorCannotWriteToFile, text, url);
        case CURLE_GOT_NOTHING:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_PARTIAL_FILE:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
            return makeURLError(NSURLErrorNetworkConnectionLost, text, url);
        case CURLE_BAD_CONTENT_ENCODING:
            return makeURLError(NSURLErrorCannotDecodeContentData, text, url);
        default:
            // Any code not listed gets error code -1 with curl's text.
            return makeURLError(-1, text, url);
    }
}

void parseHeaderLine(std::string_view line, HTTPResponse& response) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    if (line.starts_with("HTTP/")) {
        // A new status line clears the fields seen so far, so after a redirect only the final
        // answer's headers remain.
        response.allHeaderFields.clear();
        const auto space = line.find(' ');
        // The status is parsed from the text after the first space: "HTTP/1.1 301 Moved" gives
        // strtol("301 Moved") = 301. A line with no space gives 0.
        response.statusCode =
            space == std::string_view::npos ? 0 : std::strtol(std::string(line.substr(space + 1)).c_str(), nullptr, 10);
    } else if (auto colon = line.find(':'); colon != std::string_view::npos && colon > 0) {
        std::string name(line.substr(0, colon));
        std::string_view value = line.substr(colon + 1);
        const auto first = value.find_first_not_of(" \t");
        // The value is trimmed of spaces and tabs at both ends. A value that is all blanks becomes
        // empty.
        value = first == std::string_view::npos ? std::string_view() : value.substr(first);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
        response.allHeaderFields.addValue(std::string(value), name);
    }
}

void setLookupObserver(LookupObserver observer) {
    std::lock_guard lock(lookupMutex());
    lookupObserver() = std::move(observer);
}

void setCommonOptions(CURL* e, const std::string& url) {
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_RESOLVER_START_FUNCTION, resolverStart);
    // The handle itself is the resolver callback's data, so resolverStart can read the handle's
    // effective URL.
    curl_easy_setopt(e, CURLOPT_RESOLVER_START_DATA, e);
    curl_easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, openSocket);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
    // No signals: name look-ups run on transfer threads, where signal-based time-outs cannot be
    // used.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 makes curl check that the certificate names the host, on top of the peer check
    // above.
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
}

}  // namespace detail
