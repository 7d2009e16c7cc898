#pragma once
// Values shared by the HTTP client: header fields, requests, answers.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

// Header field names match without regard to case; the first spelling seen is kept.
struct CaseInsensitiveLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};

class HTTPHeaders {
public:
    using Map = std::map<std::string, std::string, CaseInsensitiveLess>;

    HTTPHeaders() = default;
    HTTPHeaders(std::initializer_list<std::pair<const std::string, std::string>> fields) : _fields(fields) {}

    // Replaces any value under the name.
    void setValue(const std::string& value, const std::string& name);
    // Appends to an existing value with ", ", as HTTP allows for repeated fields.
    void addValue(const std::string& value, const std::string& name);
    std::optional<std::string> valueForKey(std::string_view name) const;
    bool contains(std::string_view name) const;
    void remove(std::string_view name);
    std::size_t size() const { return _fields.size(); }
    bool empty() const { return _fields.empty(); }
    void clear() { _fields.clear(); }

    Map::const_iterator begin() const { return _fields.begin(); }
    Map::const_iterator end() const { return _fields.end(); }
    const Map& fields() const { return _fields; }
    // {"Name": "value", ...}
    nlohmann::json toJSON() const;

private:
    Map _fields;
};

// The values of NSURLRequestCachePolicy. There is no local cache here; the
// policy travels with the request so callers and tests can see it.
enum class NSURLRequestCachePolicy : int {
    UseProtocolCachePolicy = 0,
    ReloadIgnoringLocalCacheData = 1,
    ReturnCacheDataElseLoad = 2,
    ReturnCacheDataDontLoad = 3,
};

inline constexpr double kDefaultRequestTimeout = 60.0;

struct HTTPRequest {
    std::string method = "GET";
    std::string url;
    HTTPHeaders headers;
    // The time-out: connecting may take this long, and an answer held in
    // memory must be whole this long after the start, however its bytes
    // trickle in (NSURLErrorTimedOut). A download to a file has no deadline
    // beyond connecting; the minimum rate of Network/TransferRate.h ends it
    // when it stalls or drips.
    double timeoutInterval = kDefaultRequestTimeout;
    NSURLRequestCachePolicy cachePolicy = NSURLRequestCachePolicy::UseProtocolCachePolicy;
    std::string body;
    bool HTTPShouldHandleCookies = true;
    // Most bytes of answer taken before the transfer fails; 0 leaves the
    // client's limit for answers held in memory and none for downloads.
    std::uint64_t maximumBodySize = 0;
    // A Content-Encoding the server applied unasked (gzip, deflate, br) is
    // undone, and maximumBodySize counts the decoded bytes. Accept-Encoding
    // is still not sent.
    bool decodesContentEncoding = false;
};

struct HTTPResponse {
    long statusCode = 0;
    // The final address after redirects.
    std::string url;
    HTTPHeaders allHeaderFields;
    std::int64_t expectedContentLength = -1;

    // From Content-Disposition, else the last path component of the address,
    // else "Unknown"; never holds a folder.
    std::string suggestedFilename() const;
};

// Error codes of NSURLErrorDomain used by the client besides those in NSError.h.
inline constexpr long NSURLErrorBadURL = -1000;
inline constexpr long NSURLErrorCannotFindHost = -1003;
inline constexpr long NSURLErrorNetworkConnectionLost = -1005;
inline constexpr long NSURLErrorHTTPTooManyRedirects = -1007;
inline constexpr long NSURLErrorZeroByteResource = -1014;
inline constexpr long NSURLErrorDataLengthExceedsMaximum = -1103;
inline constexpr long NSURLErrorSecureConnectionFailed = -1200;
inline constexpr long NSURLErrorServerCertificateUntrusted = -1202;
inline constexpr long NSURLErrorCannotCreateFile = -3000;
inline constexpr long NSURLErrorCannotWriteToFile = -3003;
// userInfo key of the HTTP status of an unacceptable answer.
inline constexpr const char* kHTTPStatusCodeErrorKey = "statusCode";
