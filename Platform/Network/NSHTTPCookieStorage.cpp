/*
 * Keeps an in-memory, mutex-guarded list of cookies, roughly following browser cookie rules.
 * setCookieFromHeader parses one Set-Cookie value against the address it came from and stores it
 * through setCookie. cookiesForURL and cookieHeaderForURL pick the cookies an http(s) address may
 * receive. Expired cookies are dropped lazily, whenever the list is read under the lock, and a
 * cookie is identified by its name, domain and path.
 */
#include "Network/NSHTTPCookieStorage.h"

#include <algorithm>
#include <cctype>
#include <ctime>

#include "Foundation/Clock.h"
#include "Foundation/Singleton.h"
#include "Network/URLUtilities.h"

namespace {

std::string cookie_lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string cookie_trim(const std::string& s) {
    auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    auto last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

// A colon means an IPv6 literal; otherwise only digits and dots count as an IPv4 address.
bool cookie_isIPAddress(const std::string& host) {
    return host.find(':') != std::string::npos ||
           std::all_of(host.begin(), host.end(), [](unsigned char c) { return std::isdigit(c) || c == '.'; });
}

// The host is the domain or one of its subdomains (never for an IP address).
bool cookie_domainMatches(const std::string& host, const std::string& domain, bool hostOnly) {
    if (host == domain) return true;
    // Host-only cookies and IP hosts need an exact match.
    if (hostOnly || cookie_isIPAddress(host) || host.size() <= domain.size()) return false;
    // The suffix must start at a label boundary: host "a.example.com" matches domain "example.com"
    // because the character before the suffix is '.', while "badexample.com" fails on 'd'.
    return host.compare(host.size() - domain.size(), domain.size(), domain) == 0 &&
           host[host.size() - domain.size() - 1] == '.';
}

bool cookie_pathMatches(const std::string& requestPath, const std::string& cookiePath) {
    if (requestPath == cookiePath) return true;
    if (requestPath.rfind(cookiePath, 0) != 0) return false;
    // The cookie path "/docs" matches "/docs" and "/docs/a" but not "/docsx". The index is in
    // range because requestPath is strictly longer here.
    return cookiePath.back() == '/' || requestPath[cookiePath.size()] == '/';
}

std::string cookie_defaultPath(const std::string& path) {
    if (path.empty() || path[0] != '/') return "/";
    auto slash = path.rfind('/');
    // The request path up to its last slash: "/a/b" gives "/a", and "/a" gives "/".
    return slash == 0 ? "/" : path.substr(0, slash);
}

// "Wed, 21 Oct 2015 07:28:00 GMT" and its common variants.
std::optional<double> cookie_parseHTTPDate(const std::string& text) {
    for (const char* format : {"%a, %d %b %Y %H:%M:%S", "%a, %d-%b-%Y %H:%M:%S", "%a, %d-%b-%y %H:%M:%S"}) {
        std::tm tm{};
        const char* end = strptime(text.c_str(), format, &tm);
        // The first format that parses wins. timegm reads the fields as UTC, and any text after
        // the seconds, such as "GMT", is not checked.
        if (end) return static_cast<double>(timegm(&tm));
    }
    return std::nullopt;
}

std::string cookie_requestPath(const URLParts& parts) { return parts.path.empty() ? "/" : parts.path; }

}  // namespace

std::shared_ptr<NSHTTPCookieStorage> NSHTTPCookieStorage::sharedHTTPCookieStorage() {
    return SharedInstance<NSHTTPCookieStorage>::get();
}

void NSHTTPCookieStorage::dropExpired(double now) const {
    // Runs only under _mutex. A cookie expiring exactly now counts as expired, and session cookies
    // without a date are kept.
    std::erase_if(_cookies, [now](const NSHTTPCookie& c) { return c.expiresDate && *c.expiresDate <= now; });
}

std::vector<NSHTTPCookie> NSHTTPCookieStorage::cookies() const {
    std::lock_guard lock(_mutex);
    dropExpired(Clock::current().now());
    return _cookies;
}

std::vector<NSHTTPCookie> NSHTTPCookieStorage::cookiesForURL(const std::string& url) const {
    auto parts = URLParse(url);
    if (!parts || !URLIsHTTP(url)) return {};
    const std::string host = cookie_lower(parts->host);
    const std::string path = cookie_requestPath(*parts);
    std::lock_guard lock(_mutex);
    dropExpired(Clock::current().now());
    std::vector<NSHTTPCookie> out;
    for (const auto& c : _cookies) {
        // Secure cookies go only to https addresses.
        if (c.secure && parts->scheme != "https") continue;
        if (!cookie_domainMatches(host, c.domain, c.hostOnly) || !cookie_pathMatches(path, c.path)) continue;
        out.push_back(c);
    }
    // Longer paths first, as browsers send them.
    std::stable_sort(out.begin(), out.end(),
                     [](const NSHTTPCookie& a, const NSHTTPCookie& b) { return a.path.size() > b.path.size(); });
    return out;
}

void NSHTTPCookieStorage::setCookie(const NSHTTPCookie& cookie) {
    std::lock_guard lock(_mutex);
    std::erase_if(_cookies, [&](const NSHTTPCookie& c) {
        return c.name == cookie.name && c.domain == cookie.domain && c.path == cookie.path;
    });
    // The old copy is removed first, so a cookie that has already expired deletes its stored
    // namesake without being stored itself.
    if (!cookie.expiresDate || *cookie.expiresDate > Clock::current().now()) _cookies.push_back(cookie);
}

void NSHTTPCookieStorage::deleteCookie(const NSHTTPCookie& cookie) {
    std::lock_guard lock(_mutex);
    std::erase_if(_cookies, [&](const NSHTTPCookie& c) {
        return c.name == cookie.name && c.domain == cookie.domain && c.path == cookie.path;
    });
}

bool NSHTTPCookieStorage::setCookieFromHeader(const std::string& header, const std::string& url) {
    auto parts = URLParse(url);
    if (!parts || !URLIsHTTP(url)) return false;
    const std::string host = cookie_lower(parts->host);
    std::vector<std::string> fields;
    std::size_t start = 0;
    // Splits on every ';'. An empty header still yields one empty field, so front() below is
    // always valid.
    while (start <= header.size()) {
        auto semi = header.find(';', start);
        fields.push_back(header.substr(start, semi == std::string::npos ? std::string::npos : semi - start));
        if (semi == std::string::npos) break;
        start = semi + 1;
    }
    const std::string pair = fields.front();
    auto eq = pair.find('=');
    if (eq == std::string::npos) return false;
    NSHTTPCookie cookie;
    cookie.name = cookie_trim(pair.substr(0, eq));
    cookie.value = cookie_trim(pair.substr(eq + 1));
    if (cookie.name.empty()) return false;
    // The domain defaults to the lowercased host. Only a valid Domain attribute widens it and
    // clears hostOnly.
    cookie.domain = host;
    cookie.path = cookie_defaultPath(cookie_requestPath(*parts));
    const double now = Clock::current().now();
    std::optional<double> maxAge;
    for (std::size_t i = 1; i < fields.size(); ++i) {
        std::string field = cookie_trim(fields[i]);
        auto e = field.find('=');
        std::string key = cookie_lower(cookie_trim(field.substr(0, e)));
        std::string value = e == std::string::npos ? std::string() : cookie_trim(field.substr(e + 1));
        if (key == "domain" && !value.empty()) {
            std::string domain = cookie_lower(value);
            if (domain.front() == '.') domain.erase(0, 1);
            // A cookie for another site, or for a whole top-level domain, is refused.
            if (domain.empty() || domain.find('.') == std::string::npos || !cookie_domainMatches(host, domain, false))
                return false;
            cookie.domain = domain;
            cookie.hostOnly = false;
        } else if (key == "path" && !value.empty() && value.front() == '/') {
            cookie.path = value;
        } else if (key == "expires") {
            // An unparsable Expires date is ignored, not an error.
            if (auto date = cookie_parseHTTPDate(value)) cookie.expiresDate = *date;
        } else if (key == "max-age") {
            char* end = nullptr;
            long seconds = std::strtol(value.c_str(), &end, 10);
            // The value must be a whole decimal number, or the attribute is ignored.
            if (!value.empty() && end && *end == '\0') maxAge = static_cast<double>(seconds);
        } else if (key == "secure") {
            cookie.secure = true;
        } else if (key == "httponly") {
            cookie.HTTPOnly = true;
        }
    }
    // Max-Age overrides Expires whatever their order. Zero or a negative value sets the expiry to
    // now, so setCookie only removes the existing cookie.
    if (maxAge) cookie.expiresDate = now + std::max(0.0, *maxAge);
    // A Secure cookie set over plain http is refused.
    if (cookie.secure && parts->scheme != "https") return false;
    setCookie(cookie);
    return true;
}

std::string NSHTTPCookieStorage::cookieHeaderForURL(const std::string& url) const {
    std::string header;
    // Gives "a=1; b=2" in the order of cookiesForURL, or an empty string when nothing matches.
    for (const auto& c : cookiesForURL(url)) {
        if (!header.empty()) header += "; ";
        header += c.name + "=" + c.value;
    }
    return header;
}
