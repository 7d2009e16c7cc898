#include "PlistJSON.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>

#include <plist/plist.h>

namespace detail {
namespace {

// Property list dates count from 2001-01-01.
constexpr double kReferenceDateSince1970 = 978307200.0;
constexpr std::string_view kDateTag = "$date";
constexpr std::string_view kDataTag = "$data";

struct PlistFree {
    void operator()(void* p) const { plist_free(static_cast<plist_t>(p)); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

nlohmann::json toJSON(plist_t node) {
    switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            uint8_t b = 0;
            plist_get_bool_val(node, &b);
            return b != 0;
        }
        case PLIST_UINT: {
            uint64_t u = 0;
            plist_get_uint_val(node, &u);
            return static_cast<std::int64_t>(u);
        }
        case PLIST_UID: {
            uint64_t u = 0;
            plist_get_uid_val(node, &u);
            return static_cast<std::int64_t>(u);
        }
        case PLIST_REAL: {
            double d = 0;
            plist_get_real_val(node, &d);
            return d;
        }
        case PLIST_STRING:
        case PLIST_KEY: {
            char* s = nullptr;
            if (plist_get_node_type(node) == PLIST_STRING) {
                plist_get_string_val(node, &s);
            } else {
                plist_get_key_val(node, &s);
            }
            std::string out = s ? s : "";
            std::free(s);
            return out;
        }
        case PLIST_DATA: {
            char* bytes = nullptr;
            uint64_t length = 0;
            plist_get_data_val(node, &bytes, &length);
            std::string out(bytes ? bytes : "", bytes ? length : 0);
            std::free(bytes);
            return taggedData(out);
        }
        case PLIST_DATE: {
            int32_t sec = 0;
            int32_t usec = 0;
            plist_get_date_val(node, &sec, &usec);
            return taggedDate(kReferenceDateSince1970 + sec + usec / 1e6);
        }
        case PLIST_ARRAY: {
            auto out = nlohmann::json::array();
            const uint32_t n = plist_array_get_size(node);
            for (uint32_t i = 0; i < n; ++i) {
                out.push_back(toJSON(plist_array_get_item(node, i)));
            }
            return out;
        }
        case PLIST_DICT: {
            auto out = nlohmann::json::object();
            plist_dict_iter it = nullptr;
            plist_dict_new_iter(node, &it);
            if (!it) return out;
            for (;;) {
                char* key = nullptr;
                plist_t value = nullptr;
                plist_dict_next_item(node, it, &key, &value);
                if (!value) {
                    std::free(key);
                    break;
                }
                if (key) out[key] = toJSON(value);
                std::free(key);
            }
            std::free(it);
            return out;
        }
        default:
            return nullptr;
    }
}

plist_t toPlist(const nlohmann::json& v) {
    using value_t = nlohmann::json::value_t;
    switch (v.type()) {
        case value_t::boolean:
            return plist_new_bool(v.get<bool>() ? 1 : 0);
        case value_t::number_integer:
            return plist_new_uint(static_cast<uint64_t>(v.get<std::int64_t>()));
        case value_t::number_unsigned: {
            const auto u = v.get<std::uint64_t>();
            // The file's integers are signed 64-bit; larger ones keep their magnitude as reals.
            if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                return plist_new_real(static_cast<double>(u));
            }
            return plist_new_uint(u);
        }
        case value_t::number_float:
            return plist_new_real(v.get<double>());
        case value_t::string:
            return plist_new_string(v.get_ref<const std::string&>().c_str());
        case value_t::binary: {
            const auto& b = v.get_binary();
            return plist_new_data(reinterpret_cast<const char*>(b.data()), b.size());
        }
        case value_t::object: {
            if (auto t = untagDate(v)) {
                // Dates are whole seconds in XML and limited to 32 bits from 2001.
                double s = std::round(*t - kReferenceDateSince1970);
                s = std::clamp(s, static_cast<double>(std::numeric_limits<int32_t>::min()),
                               static_cast<double>(std::numeric_limits<int32_t>::max()));
                return plist_new_date(static_cast<int32_t>(s), 0);
            }
            if (auto d = untagData(v)) {
                return plist_new_data(d->data(), d->size());
            }
            plist_t dict = plist_new_dict();
            for (const auto& [key, item] : v.items()) {
                // Property lists have no null: such entries are left out.
                if (plist_t child = toPlist(item)) plist_dict_set_item(dict, key.c_str(), child);
            }
            return dict;
        }
        case value_t::array: {
            plist_t array = plist_new_array();
            for (const auto& item : v) {
                // Property lists have no null: such entries are left out.
                if (plist_t child = toPlist(item)) plist_array_append_item(array, child);
            }
            return array;
        }
        default:
            return nullptr;
    }
}

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int base64Digit(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

std::optional<nlohmann::json> JSONFromPlist(std::string_view bytes) {
    if (bytes.empty() || bytes.size() > std::numeric_limits<uint32_t>::max()) return std::nullopt;
    if (!plist_is_binary(bytes.data(), static_cast<uint32_t>(bytes.size()))) {
        // The XML reader accepts a document cut off after its root element;
        // a file without its closing tag was not written whole.
        std::string_view text = bytes;
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
        if (!text.ends_with("</plist>")) return std::nullopt;
    }
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    if (!root) return std::nullopt;
    PlistPtr owner(root);
    return toJSON(root);
}

std::optional<std::string> XMLPlistFromJSON(const nlohmann::json& value) {
    plist_t root = toPlist(value);
    if (!root) return std::nullopt;
    PlistPtr owner(root);
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root, &xml, &length);
    if (!xml) return std::nullopt;
    std::string out(xml, length);
    plist_to_xml_free(xml);
    return out;
}

nlohmann::json taggedDate(double secondsSince1970) { return nlohmann::json{{kDateTag, secondsSince1970}}; }

nlohmann::json taggedData(std::string_view bytes) { return nlohmann::json{{kDataTag, base64Encode(bytes)}}; }

std::optional<double> untagDate(const nlohmann::json& v) {
    if (!v.is_object() || v.size() != 1) return std::nullopt;
    auto it = v.find(kDateTag);
    if (it == v.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}

std::optional<std::string> untagData(const nlohmann::json& v) {
    if (!v.is_object() || v.size() != 1) return std::nullopt;
    auto it = v.find(kDataTag);
    if (it == v.end() || !it->is_string()) return std::nullopt;
    return base64Decode(it->get_ref<const std::string&>());
}

std::string base64Encode(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const uint32_t n = (uint32_t(uint8_t(bytes[i])) << 16) | (uint32_t(uint8_t(bytes[i + 1])) << 8) |
                           uint32_t(uint8_t(bytes[i + 2]));
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
        out += kAlphabet[n & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        uint32_t n = uint32_t(uint8_t(bytes[i])) << 16;
        if (rest == 2) n |= uint32_t(uint8_t(bytes[i + 1])) << 8;
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::optional<std::string> base64Decode(std::string_view text) {
    std::string digits;
    digits.reserve(text.size());
    for (char c : text) {
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
        digits += c;
    }
    if (digits.size() % 4 != 0) return std::nullopt;
    std::string out;
    out.reserve(digits.size() / 4 * 3);
    for (std::size_t i = 0; i < digits.size(); i += 4) {
        const bool last = i + 4 == digits.size();
        int d[4];
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = digits[i + k];
            if (c == '=' && last && k >= 2) {
                d[k] = 0;
                ++padding;
                continue;
            }
            if (padding > 0) return std::nullopt;  // data after '='
            d[k] = base64Digit(c);
            if (d[k] < 0) return std::nullopt;
        }
        const uint32_t n = (uint32_t(d[0]) << 18) | (uint32_t(d[1]) << 12) | (uint32_t(d[2]) << 6) | uint32_t(d[3]);
        out += static_cast<char>((n >> 16) & 0xFF);
        if (padding < 2) out += static_cast<char>((n >> 8) & 0xFF);
        if (padding < 1) out += static_cast<char>(n & 0xFF);
    }
    return out;
}

}  // namespace detail
