#pragma once
// Address helpers of the HTTP client.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

struct URLParts {
    std::string scheme;  // lower case
    std::string host;
    std::optional<int> port;
    std::string path;
    std::string query;
};

// Nothing for text that is not an absolute URL.
std::optional<URLParts> URLParse(std::string_view url);
// http or https with a host: the only addresses the system fetches or opens.
bool URLIsHTTP(std::string_view url);
// Whether the host lies in the reserved ".invalid" domain: a placeholder that
// is never looked up.
bool URLHostIsPlaceholder(std::string_view url);
// An absolute text is kept; a relative one is resolved against base.
std::optional<std::string> URLResolve(std::string_view relative, std::string_view base);

// Percent-encodes UTF-8 text for a query key or value: letters, digits and
// "-._~" stay, everything else is escaped.
std::string URLPercentEncode(std::string_view text);
std::string URLPercentDecode(std::string_view text);
// key=value pairs, keys ascending, percent-encoded, joined by "&". Arrays give
// key[]=v, objects key[sub]=v; null gives an empty value.
std::string URLQueryString(const nlohmann::json& parameters);
// Appends a query string with "?" or "&".
std::string URLByAppendingQuery(const std::string& url, const std::string& query);
// A file name with every folder part dropped; "" when nothing usable is left.
std::string URLSafeFileName(std::string_view name);
