/*
 * Turns a trailer watch page into stream addresses keyed by quality name, first moving the page
 * address onto the host override when one is set. The override is process-wide state behind a
 * mutex and is cleared at the Settings reset stage, so setHostOverride, hostOverride and
 * effectivePageURL all see one consistent value. h264videosWithPageURL fetches the page
 * synchronously, parses the body as JSON and keeps only the http(s) string entries of its
 * "streams" object.
 */
#include "Services/Trailers/VideoPageStreamResolver.h"

#include <mutex>

#include <nlohmann/json.hpp>

#include "Foundation/Singleton.h"
#include "Network/HTTPClient.h"
#include "Network/URLUtilities.h"

namespace {

// Passed as the request's timeout interval for the page fetch.
constexpr double kPageTimeout = 20;

std::mutex gHostMutex;
std::optional<std::string> gHost;

const GlobalStateReset kTrailerHostReset(ResetStage::Settings, [] {
    std::lock_guard lock(gHostMutex);
    gHost.reset();
});

// Every failure answer has this single-key shape.
std::map<std::string, std::string> failure(std::string reason) { return {{"error", std::move(reason)}}; }

}  // namespace

bool VideoPageStreamResolver::setHostOverride(std::optional<std::string> root) {
    if (root) {
        auto parts = URLParse(*root);
        if (!URLIsHTTP(*root) || !parts || parts->host.empty()) return false;
        while (!root->empty() && root->back() == '/') root->pop_back();
    }
    std::lock_guard lock(gHostMutex);
    gHost = std::move(root);
    return true;
}

std::optional<std::string> VideoPageStreamResolver::hostOverride() {
    std::lock_guard lock(gHostMutex);
    return gHost;
}

std::string VideoPageStreamResolver::effectivePageURL(const std::string& pageURL) {
    auto root = hostOverride();
    if (!root) return pageURL;
    // Past "scheme://host[:port]" of the page.
    const auto scheme = pageURL.find("://");
    if (scheme == std::string::npos) return pageURL;
    const auto path = pageURL.find_first_of("/?#", scheme + 3);
    return *root + (path == std::string::npos ? std::string("/") : pageURL.substr(path));
}

std::map<std::string, std::string> VideoPageStreamResolver::h264videosWithPageURL(const std::string& pageURL) {
    const auto address = effectivePageURL(pageURL);
    if (!URLIsHTTP(address)) return failure("not a web address");
    HTTPRequest request;
    request.url = address;
    request.timeoutInterval = kPageTimeout;
    const auto result = HTTPClient::sendSynchronousRequest(request);
    if (result.error) return failure(result.error->localizedDescription());
    if (result.response.statusCode != 200) return failure("status " + std::to_string(result.response.statusCode));
    // Parsing is done without exceptions, so malformed JSON yields a discarded value that fails
    // the object check below.
    const auto page = nlohmann::json::parse(result.body, nullptr, false);
    if (!page.is_object()) return failure("not a watch page");
    const auto streams = page.find("streams");
    // When "streams" is missing or not an object, the page's own "error" text becomes the reason
    // if it has one.
    if (streams == page.end() || !streams->is_object()) return failure(page.value("error", std::string("no streams")));
    std::map<std::string, std::string> out;
    // Only string links with an http(s) address are kept, and a key named "error" is skipped so a
    // success never looks like a failure.
    for (const auto& [quality, link] : streams->items())
        if (link.is_string() && URLIsHTTP(link.get<std::string>()) && quality != "error")
            out.emplace(quality, link.get<std::string>());
    if (out.empty()) return failure("no streams");
    return out;
}
