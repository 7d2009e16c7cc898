#pragma once
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

// The error value passed to completions as std::optional<NSError>.
struct NSError {
    std::string domain;
    long code = 0;
    nlohmann::json userInfo = nlohmann::json::object();

    static NSError make(std::string domain, long code, nlohmann::json userInfo = nlohmann::json::object()) {
        return NSError{std::move(domain), code, std::move(userInfo)};
    }
    // userInfo["NSLocalizedDescription"] when present, else "<domain> error <code>".
    std::string localizedDescription() const;
    // The errno of the failed system call underneath (NSUnderlyingErrorKey,
    // in NSPOSIXErrorDomain), when there is one.
    std::optional<int> underlyingPOSIXError() const;
    void setUnderlyingPOSIXError(int error);
    bool operator==(const NSError&) const = default;
};

inline constexpr const char* NSLocalizedDescriptionKey = "NSLocalizedDescription";
// userInfo key of the error underneath, as {"domain", "code"}.
inline constexpr const char* NSUnderlyingErrorKey = "NSUnderlyingError";
inline constexpr const char* NSPOSIXErrorDomain = "NSPOSIXErrorDomain";
// userInfo key of the address a URL error is about.
inline constexpr const char* NSURLErrorFailingURLStringErrorKey = "NSErrorFailingURLStringKey";
inline constexpr const char* NSURLErrorDomain = "NSURLErrorDomain";
inline constexpr const char* NSCocoaErrorDomain = "NSCocoaErrorDomain";
inline constexpr long NSURLErrorTimedOut = -1001;
inline constexpr long NSURLErrorCannotConnectToHost = -1004;
inline constexpr long NSURLErrorNotConnectedToInternet = -1009;
inline constexpr long NSURLErrorUnsupportedURL = -1002;
inline constexpr long NSURLErrorBadServerResponse = -1011;
// Content that arrived but cannot be decoded or shown.
inline constexpr long NSURLErrorCannotDecodeContentData = -1016;
inline constexpr long NSURLErrorCancelled = -999;
