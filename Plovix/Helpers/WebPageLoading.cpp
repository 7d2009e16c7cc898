/*
 * Prepares and filters web page loads. A load starts with the shared URL cache and every cookie
 * cleared. An address stays in the screen only when it lies under the catalogue server's stored
 * root, and other web addresses go to the outside opener. A failed load becomes a short dark HTML
 * page that names the reason.
 */
#include "Helpers/WebPageLoading.h"

#include "Helpers/PlatformSeams.h"
#include "Managers/SettingsManager.h"
#include "Network/NSHTTPCookieStorage.h"
#include "Network/NSURLCache.h"
#include "Network/URLUtilities.h"
#include "UIKit/UIWebView.h"

void prepareFreshWebLoad() {
    NSURLCache::sharedURLCache()->removeAllCachedResponses();
    // Swapping in a zero-capacity cache after emptying the old one keeps later loads' responses
    // from being stored.
    NSURLCache::setSharedURLCache(std::make_shared<NSURLCache>(0, 0, std::nullopt));
    auto storage = NSHTTPCookieStorage::sharedHTTPCookieStorage();
    for (const auto& cookie : storage->cookies()) storage->deleteCookie(cookie);
}

bool isCatalogueServerPage(const std::string& url) {
    auto root = SettingsManager::shared()->settingsServerURL();
    if (!root || !URLIsHTTP(url) || !URLIsHTTP(*root)) return false;
    auto page = URLParse(url);
    auto server = URLParse(*root);
    if (!page || !server) return false;
    auto port = [](const URLParts& p) { return p.port.value_or(p.scheme == "https" ? 443 : 80); };
    auto lower = [](std::string s) {
        for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    if (page->scheme != server->scheme || lower(page->host) != lower(server->host) || port(*page) != port(*server))
        return false;
    std::string prefix = server->path;
    if (prefix.empty() || prefix.back() != '/') prefix += '/';
    std::string path = page->path.empty() ? "/" : page->path;
    // The root without its trailing slash also matches: with prefix "/cat/", "/cat" passes here,
    // and "/catalog" fails the starts-with test below.
    if (path.back() != '/' && path + "/" == prefix) return true;
    return path.rfind(prefix, 0) == 0;
}

bool shouldLoadInWebPageScreen(const std::string& url) {
    if (isCatalogueServerPage(url)) return true;
    // Non-web addresses are neither loaded nor opened.
    if (URLIsHTTP(url)) openURLOutsideApplication(url);
    return false;
}

std::string failedLoadPageHTML(const NSError& error) {
    std::string reason = error.code == -1009 ? "The device is offline." : "Check the connection and try again.";
    // A page that arrived but is past what the web view lays out says why.
    if (error.code == NSURLErrorCannotDecodeContentData) {
        // The description replaces the generic reason; '<', '>' and '&' are dropped so the text
        // forms no tags or entities in the page.
        reason.clear();
        if (error.userInfo.is_object() && error.userInfo.contains(NSLocalizedDescriptionKey) &&
            error.userInfo[NSLocalizedDescriptionKey].is_string())
            for (char c : error.userInfo[NSLocalizedDescriptionKey].get<std::string>())
                if (c != '<' && c != '>' && c != '&') reason += c;
        if (reason.empty()) reason = "The page cannot be shown.";
    }
    return "<html><body style=\"background-color:#1D1D1D;color:#ffffff;margin:20px;text-align:center\">"
           "<h3>The page could not be loaded.</h3><p>" +
           reason + "</p></body></html>";
}
