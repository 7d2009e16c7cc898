#pragma once
// The cookie store that every HTTP transfer and web view shares: cookies set
// by answers ("Set-Cookie") are kept here, and a request that handles cookies
// sends those whose domain, path and security match its address. Expiry is
// judged on the platform clock. Safe to use from any thread.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct NSHTTPCookie {
    std::string name;
    std::string value;
    // Lower case, without a leading dot.
    std::string domain;
    std::string path = "/";
    // Seconds since 1970 on the platform clock; none: a session cookie.
    std::optional<double> expiresDate;
    bool secure = false;
    bool HTTPOnly = false;
    // Set without a Domain attribute: only the very host gets it back.
    bool hostOnly = true;

    bool operator==(const NSHTTPCookie&) const = default;
};

class NSHTTPCookieStorage {
public:
    static std::shared_ptr<NSHTTPCookieStorage> sharedHTTPCookieStorage();

    std::vector<NSHTTPCookie> cookies() const;
    // The cookies an address gets back.
    std::vector<NSHTTPCookie> cookiesForURL(const std::string& url) const;
    // Replaces a cookie of the same name, domain and path.
    void setCookie(const NSHTTPCookie& cookie);
    void deleteCookie(const NSHTTPCookie& cookie);
    // Takes the cookie of one "Set-Cookie" value sent by the answer from url;
    // false when it is malformed or its domain does not belong to the host.
    bool setCookieFromHeader(const std::string& setCookie, const std::string& url);
    // "a=1; b=2" for a request to url; empty when none applies.
    std::string cookieHeaderForURL(const std::string& url) const;

private:
    void dropExpired(double now) const;

    mutable std::mutex _mutex;
    mutable std::vector<NSHTTPCookie> _cookies;
};
