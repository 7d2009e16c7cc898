/*
 * Parses and resolves addresses with libcurl's URL API, percent-encodes and decodes text, flattens
 * JSON parameters into query strings, and stores HTTP header fields. URLParse and URLResolve check
 * for a scheme themselves first. They then give the text to a CURLU handle, which a unique_ptr
 * with a cleanup deleter owns, and copy parts out through part(). The response's suggested file
 * name runs header parsing, percent-decoding and URLSafeFileName in turn, and falls back to the
 * URL path.
 */
#include "Network/URLUtilities.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include <curl/curl.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "Network/HTTPTypes.h"

namespace {

struct CurlUrlDeleter {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using CurlUrl = std::unique_ptr<CURLU, CurlUrlDeleter>;

// Copies one part and frees libcurl's buffer. Any libcurl error, such as a part the URL lacks,
// becomes nullopt, and the callers turn that into an empty string.
std::optional<std::string> part(CURLU* u, CURLUPart which, unsigned flags = 0) {
    char* text = nullptr;
    if (curl_url_get(u, which, &text, flags) != CURLUE_OK || !text) return std::nullopt;
    std::string value(text);
    curl_free(text);
    return value;
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool hasScheme(std::string_view text) {
    // RFC 3986: ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":"
    if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) return false;
    for (std::size_t i = 1; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == ':') return true;
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
    }
    return false;
}

// Booleans give "1" or "0", floats use fmt's shortest form (0.5 gives "0.5"), and null gives an
// empty value.
std::string valueText(const nlohmann::json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_boolean()) return v.get<bool>() ? "1" : "0";
    if (v.is_number_integer()) return std::to_string(v.get<std::int64_t>());
    if (v.is_number_unsigned()) return std::to_string(v.get<std::uint64_t>());
    if (v.is_number_float()) return fmt::format("{}", v.get<double>());
    if (v.is_null()) return "";
    return v.dump();
}

// Nested values become bracketed keys, and then the whole key is encoded. So {"a":{"b":[1,2]}}
// yields "a%5Bb%5D%5B%5D=1" and the same key with "=2".
void appendPairs(const std::string& key, const nlohmann::json& value, std::vector<std::string>& out) {
    if (value.is_object()) {
        for (const auto& [k, v] : value.items()) appendPairs(key + "[" + k + "]", v, out);
    } else if (value.is_array()) {
        for (const auto& v : value) appendPairs(key + "[]", v, out);
    } else {
        out.push_back(URLPercentEncode(key) + "=" + URLPercentEncode(valueText(value)));
    }
}

}  // namespace

std::optional<URLParts> URLParse(std::string_view url) {
    if (!hasScheme(url)) return std::nullopt;
    CurlUrl u(curl_url());
    if (!u) return std::nullopt;
    const std::string text(url);
    // CURLU_NON_SUPPORT_SCHEME lets schemes that libcurl cannot fetch, such as mailto, still
    // parse.
    if (curl_url_set(u.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
        return std::nullopt;
    }
    URLParts parts;
    parts.scheme = lower(part(u.get(), CURLUPART_SCHEME).value_or(""));
    parts.host = part(u.get(), CURLUPART_HOST).value_or("");
    if (auto p = part(u.get(), CURLUPART_PORT)) {
        try {
            parts.port = std::stoi(*p);
        } catch (...) {
        }
    }
    parts.path = part(u.get(), CURLUPART_PATH).value_or("");
    parts.query = part(u.get(), CURLUPART_QUERY).value_or("");
    return parts;
}

bool URLIsHTTP(std::string_view url) {
    auto parts = URLParse(url);
    return parts && (parts->scheme == "http" || parts->scheme == "https") && !parts->host.empty();
}

bool URLHostIsPlaceholder(std::string_view url) {
    auto parts = URLParse(url);
    if (!parts) return false;
    std::string host = parts->host;
    for (auto& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!host.empty() && host.back() == '.') host.pop_back();
    return host == "invalid" || host.ends_with(".invalid");
}

std::optional<std::string> URLResolve(std::string_view relative, std::string_view base) {
    // Text with its own scheme is returned untouched, without being parsed or checked against
    // base.
    if (hasScheme(relative)) return std::string(relative);
    CurlUrl u(curl_url());
    if (!u) return std::nullopt;
    const std::string b(base);
    const std::string r(relative);
    if (curl_url_set(u.get(), CURLUPART_URL, b.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) return std::nullopt;
    if (curl_url_set(u.get(), CURLUPART_URL, r.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) return std::nullopt;
    return part(u.get(), CURLUPART_URL);
}

std::string URLPercentEncode(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        // Every other byte becomes two upper-case hex digits, one from each nibble: a space gives
        // "%20" and the byte 0xC3 gives "%C3".
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

std::string URLPercentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A '%' without two hex digits after it is copied unchanged, so "100%" and "%zz" survive
        // as they are.
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out.push_back(static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::string URLQueryString(const nlohmann::json& parameters) {
    if (!parameters.is_object()) return "";
    // nlohmann's object keeps its keys in ascending order already.
    std::vector<std::string> pairs;
    for (const auto& [k, v] : parameters.items()) appendPairs(k, v, pairs);
    std::string out;
    for (const auto& p : pairs) {
        if (!out.empty()) out += '&';
        out += p;
    }
    return out;
}

std::string URLByAppendingQuery(const std::string& url, const std::string& query) {
    if (query.empty()) return url;
    return url + (url.find('?') == std::string::npos ? "?" : "&") + query;
}

std::string URLSafeFileName(std::string_view name) {
    // Both slash kinds separate folders, so "a/b\\c.txt" gives "c.txt" and "dir/" gives "".
    const auto slash = name.find_last_of("/\\");
    std::string base(slash == std::string_view::npos ? name : name.substr(slash + 1));
    base.erase(std::remove(base.begin(), base.end(), '\0'), base.end());
    if (base == "." || base == "..") return "";
    return base;
}

bool CaseInsensitiveLess::operator()(std::string_view a, std::string_view b) const {
    // Bytes are compared after std::tolower, so "Content-Type" and "content-type" are equivalent.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
}

void HTTPHeaders::setValue(const std::string& value, const std::string& name) {
    auto it = _fields.find(name);
    if (it != _fields.end()) {
        it->second = value;
    } else {
        _fields.emplace(name, value);
    }
}

void HTTPHeaders::addValue(const std::string& value, const std::string& name) {
    auto it = _fields.find(name);
    if (it != _fields.end()) {
        // A repeated field joins one value: adding "b" to "a" gives "a, b".
        it->second += ", " + value;
    } else {
        _fields.emplace(name, value);
    }
}

std::optional<std::string> HTTPHeaders::valueForKey(std::string_view name) const {
    auto it = _fields.find(name);
    if (it == _fields.end()) return std::nullopt;
    return it->second;
}

bool HTTPHeaders::contains(std::string_view name) const { return _fields.find(name) != _fields.end(); }

void HTTPHeaders::remove(std::string_view name) {
    auto it = _fields.find(name);
    if (it != _fields.end()) _fields.erase(it);
}

nlohmann::json HTTPHeaders::toJSON() const {
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [k, v] : _fields) out[k] = v;
    return out;
}

std::string HTTPResponse::suggestedFilename() const {
    if (auto disposition = allHeaderFields.valueForKey("Content-Disposition")) {
        const std::string& d = *disposition;
        // Example: `attachment; filename="a/b.txt"; size=3` is cut at the ';', unquoted, decoded
        // and reduced to "b.txt".
        auto pos = d.find("filename=");
        if (pos != std::string::npos) {
            std::string name = d.substr(pos + 9);
            auto semi = name.find(';');
            if (semi != std::string::npos) name.resize(semi);
            if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
            name = URLSafeFileName(URLPercentDecode(name));
            if (!name.empty()) return name;
        }
    }
    // Without a usable header name, "/files/r%20s.pdf" gives "r s.pdf"; "Unknown" is the last
    // resort.
    if (auto parts = URLParse(url)) {
        std::string name = URLSafeFileName(URLPercentDecode(parts->path));
        if (!name.empty()) return name;
    }
    return "Unknown";
}
