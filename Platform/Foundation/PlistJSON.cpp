/*
 * Converts property lists to and from nlohmann JSON through libplist, and supplies the tagging and
 * base64 helpers behind them. Reading first vets the raw bytes: binaryPlistIsSafe or
 * xmlPlistIsSafe reject zero bytes in strings, cycles and nesting past the limit. libplist then
 * parses the bytes, and PlistReader walks the tree into JSON, turning dates and data into
 * {"$date": seconds} and {"$data": base64} objects. Writing runs the other way: toPlist recognises
 * those tagged objects, drops nulls and hands the tree to plist_to_xml. PlistPtr owns each tree so
 * it is freed on every return path.
 */
#include "PlistJSON.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include <plist/plist.h>
#include <nlohmann/json.hpp>

#include "JSON.h"

namespace detail {
namespace {

// Property list dates count from 2001-01-01.
constexpr double kReferenceDateSince1970 = 978307200.0;
// untagDate and untagData treat any one-member object with one of these keys as a tagged value, so
// a plain dictionary of that shape comes back as a date or as data.
constexpr std::string_view kDateTag = "$date";
constexpr std::string_view kDataTag = "$data";

// Lets std::unique_ptr free a libplist tree with plist_free.
struct PlistFree {
    void operator()(void* p) const { plist_free(static_cast<plist_t>(p)); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

// Reads n bytes as a big-endian unsigned number, e.g. {0x01, 0x02} gives 258; callers keep n at 8
// or less so nothing is shifted out.
std::uint64_t readBigEndian(const unsigned char* p, std::size_t n) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v = (v << 8) | p[i];
    return v;
}

// libplist asserts, and so ends the process, on a string or key holding a zero
// byte, and frees its trees recursively. Such files, and files nesting deeper
// than the limit, are refused before the library sees them.
bool xmlPlistIsSafe(std::string_view text, std::size_t maxDepth) {
    // A zero byte anywhere rejects the text, which covers every string and key at once.
    if (text.find('\0') != std::string_view::npos) return false;
    std::size_t depth = 0;
    std::size_t i = 0;
    while ((i = text.find('<', i)) != std::string_view::npos) {
        const std::string_view rest = text.substr(i);
        if (rest.starts_with("<!--") || rest.starts_with("<![CDATA[")) {
            // Comments and CDATA sections are skipped whole, since a '<' inside them is not a tag;
            // one that never closes rejects the text.
            const std::string_view end = rest[2] == '-' ? "-->" : "]]>";
            const std::size_t close = text.find(end, i + 4);
            if (close == std::string_view::npos) return false;
            i = close + end.size();
            continue;
        }
        const bool closing = rest.size() > 1 && rest[1] == '/';
        const std::size_t nameStart = i + (closing ? 2 : 1);
        std::size_t nameEnd = nameStart;
        while (nameEnd < text.size() && std::isalnum(static_cast<unsigned char>(text[nameEnd]))) ++nameEnd;
        const std::size_t close = text.find('>', nameEnd);
        if (close == std::string_view::npos) return false;
        const std::string_view name = text.substr(nameStart, nameEnd - nameStart);
        // Only array and dict change the depth. A self-closing <array/> has '/' before its '>' and
        // adds nothing, and stray closing tags never take the depth below zero. E.g.
        // <dict><array><dict/></array></dict> peaks at 2, so a limit of 1 rejects it.
        if (name == "array" || name == "dict") {
            if (closing) {
                if (depth > 0) --depth;
            } else if (text[close - 1] != '/' && ++depth > maxDepth) {
                return false;
            }
        }
        i = close + 1;
    }
    return true;
}

// The same for the binary format: every string object is checked, and the
// object graph must be acyclic and no deeper than the limit.
bool binaryPlistIsSafe(std::string_view bytes, std::size_t maxDepth) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    constexpr std::size_t kHeader = 8;
    constexpr std::size_t kTrailer = 32;
    // The file must at least hold the 8-byte header and the 32-byte trailer that the fields below
    // are read from.
    if (bytes.size() < kHeader + kTrailer) return false;
    const std::uint64_t bodyEnd = bytes.size() - kTrailer;
    const unsigned char* trailer = b + bodyEnd;
    // Trailer bytes 6 and 7 give the byte sizes of offsets and references; then come the object
    // count, the top object and the offset table position, eight bytes each.
    const unsigned offsetSize = trailer[6];
    const unsigned refSize = trailer[7];
    const std::uint64_t count = readBigEndian(trailer + 8, 8);
    const std::uint64_t top = readBigEndian(trailer + 16, 8);
    const std::uint64_t table = readBigEndian(trailer + 24, 8);
    // Sizes outside 1 to 8 bytes cannot be read by readBigEndian. The offset table must start
    // after the header and fit count entries before the trailer; dividing instead of multiplying
    // keeps count * offsetSize from overflowing.
    if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8) return false;
    if (count == 0 || top >= count || table < kHeader || table > bodyEnd) return false;
    if (count > (bodyEnd - table) / offsetSize) return false;

    // Marker, length and where the content starts, for object i.
    struct Object {
        unsigned type = 0;
        std::uint64_t length = 0;
        std::uint64_t start = 0;
    };
    std::vector<Object> objects(count);
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t offset = readBigEndian(b + table + i * offsetSize, offsetSize);
        // Every object must start inside the body, after the header.
        if (offset < kHeader || offset >= bodyEnd) return false;
        Object& o = objects[i];
        // A marker byte holds the type in its high nibble and a length in its low nibble.
        o.type = b[offset] >> 4;
        o.length = b[offset] & 0x0F;
        o.start = offset + 1;
        // For the counted types, 0xF in the length nibble means the real count follows as a
        // separate integer. That integer's marker must have high nibble 1, and its low nibble is
        // the power of two of its byte size, e.g. 0x12 means a 4-byte count.
        const bool counted = o.type == 0x5 || o.type == 0x6 || o.type == 0xA || o.type == 0xC || o.type == 0xD;
        if (counted && o.length == 0x0F) {
            if (o.start >= bodyEnd || (b[o.start] >> 4) != 0x1) return false;
            const std::size_t size = std::size_t{1} << (b[o.start] & 0x0F);
            if (size > 8 || o.start + 1 + size > bodyEnd) return false;
            o.length = readBigEndian(b + o.start + 1, size);
            o.start += 1 + size;
        }
        if (!counted) continue;
        // Bytes per element: one for 0x5, two for 0x6, two references for 0xD, and one reference
        // for 0xA and 0xC.
        const std::uint64_t unit = o.type == 0x5 ? 1 : o.type == 0x6 ? 2 : o.type == 0xD ? 2 * refSize : refSize;
        // The content must end before the trailer; the division form avoids overflow on huge
        // lengths.
        if (o.length > (bodyEnd - o.start) / unit) return false;
        if (o.type == 0x5 && std::memchr(b + o.start, 0, o.length)) return false;
        if (o.type == 0x6) {
            for (std::uint64_t k = 0; k < o.length; ++k) {
                // A two-byte unit is zero only when both of its bytes are.
                if (b[o.start + 2 * k] == 0 && b[o.start + 2 * k + 1] == 0) return false;
            }
        }
    }

    // Each 0xD entry holds two references, so twice its length is walked.
    auto children = [&](const Object& o) { return o.type == 0xD ? 2 * o.length : o.length; };
    auto child = [&](const Object& o, std::uint64_t k) { return readBigEndian(b + o.start + k * refSize, refSize); };
    // Depth-first without recursion; an object met again while open is a cycle.
    enum : unsigned char { kNew, kOpen, kDone };
    auto isContainer = [](const Object& o) { return o.type == 0xA || o.type == 0xC || o.type == 0xD; };
    std::vector<unsigned char> state(count, kNew);
    // Containers count, as in the XML text and in JSON; other values do not.
    std::vector<std::uint32_t> depth(count, 0);
    // Containers start at depth 1 and other values at 0. So a container of strings has depth 1,
    // and a container holding it has depth 2.
    for (std::uint64_t i = 0; i < count; ++i) depth[i] = isContainer(objects[i]) ? 1 : 0;
    struct Frame {
        std::uint64_t object;
        std::uint64_t next;
    };
    std::vector<Frame> stack{{top, 0}};
    state[top] = kOpen;
    while (!stack.empty()) {
        Frame& frame = stack.back();
        const Object& o = objects[frame.object];
        // An object is finished when it is a leaf or all its children have been visited. Its depth
        // then raises its parent's to at least one more, checked against the limit at once.
        if (!isContainer(o) || frame.next == children(o)) {
            state[frame.object] = kDone;
            const std::uint32_t d = depth[frame.object];
            stack.pop_back();
            if (!stack.empty()) {
                auto& parent = depth[stack.back().object];
                parent = std::max(parent, d + 1);
                if (parent > maxDepth) return false;
            }
            continue;
        }
        const std::uint64_t c = child(o, frame.next++);
        // A reference past the object count, or to an object still open on the stack (a cycle back
        // to an ancestor), rejects the file.
        if (c >= count || state[c] == kOpen) return false;
        // An object reached again through another parent is not walked twice; its known depth is
        // reused, so a shared subtree is walked only once.
        if (state[c] == kDone) {
            depth[frame.object] = std::max(depth[frame.object], depth[c] + 1);
            if (depth[frame.object] > maxDepth) return false;
            continue;
        }
        state[c] = kOpen;
        stack.push_back({c, 0});
    }
    // The top object has no parent to check it when popped, so its own depth is tested here.
    return depth[top] <= maxDepth;
}

// Converts a tree that passed the checks above; `ok` turns false on anything
// the checks should have caught, and the result is then dropped.
class PlistReader {
public:
    explicit PlistReader(std::size_t maxDepth) : _maxDepth(maxDepth) {}
    bool ok() const { return _ok; }

    nlohmann::json toJSON(plist_t node, std::size_t depth = 1) {
        // After a failure every call returns at once, so the recursion unwinds without converting
        // more.
        if (!_ok) return nullptr;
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
            case PLIST_KEY: {
                // Only reached with no zero byte in the file (checked above).
                char* s = nullptr;
                plist_get_key_val(node, &s);
                std::string out = s ? s : "";
                std::free(s);
                return out;
            }
            case PLIST_STRING: {
                uint64_t length = 0;
                const char* s = plist_get_string_ptr(node, &length);
                if (!s) return std::string();
                // An inner zero byte fails the whole read rather than cutting the string short.
                if (std::memchr(s, 0, length)) return fail();
                return std::string(s, length);
            }
            case PLIST_DATA: {
                uint64_t length = 0;
                const char* bytes = plist_get_data_ptr(node, &length);
                return taggedData(std::string_view(bytes ? bytes : "", bytes ? length : 0));
            }
            case PLIST_DATE: {
                int32_t sec = 0;
                int32_t usec = 0;
                plist_get_date_val(node, &sec, &usec);
                // Shifted to seconds since 1970, keeping microseconds: sec 60 and usec 500000 give
                // 978307260.5.
                return taggedDate(kReferenceDateSince1970 + sec + usec / 1e6);
            }
            case PLIST_ARRAY: {
                // The root container is at depth 1 and each level adds one, which matches the
                // limit used by the byte checks.
                if (depth > _maxDepth) return fail();
                auto out = nlohmann::json::array();
                const uint32_t n = plist_array_get_size(node);
                for (uint32_t i = 0; i < n && _ok; ++i) out.push_back(toJSON(plist_array_get_item(node, i), depth + 1));
                return out;
            }
            case PLIST_DICT: {
                if (depth > _maxDepth) return fail();
                auto out = nlohmann::json::object();
                plist_dict_iter it = nullptr;
                plist_dict_new_iter(node, &it);
                if (!it) return out;
                while (_ok) {
                    char* key = nullptr;
                    plist_t value = nullptr;
                    plist_dict_next_item(node, it, &key, &value);
                    // A null value marks the end of the dictionary; the key returned with it is
                    // still freed.
                    if (!value) {
                        std::free(key);
                        break;
                    }
                    // Entries without a key are dropped.
                    if (key) out[key] = toJSON(value, depth + 1);
                    std::free(key);
                }
                std::free(it);
                return out;
            }
            default:
                // Node types not listed become null.
                return nullptr;
        }
    }

private:
    nlohmann::json fail() {
        _ok = false;
        return nullptr;
    }

    std::size_t _maxDepth;
    bool _ok = true;
};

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
            // Tagged objects are recognised before plain dictionaries, so they are written as the
            // file's own date and data types.
            if (auto t = untagDate(v)) {
                // Dates are whole seconds in XML and limited to 32 bits from 2001.
                double s = std::round(*t - kReferenceDateSince1970);
                // E.g. 978307260.6 gives s = 61 seconds after the reference date; anything outside
                // the int32 range is pinned to its ends.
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
            // Null, and any type not handled above, gives nullptr, which the containers above
            // leave out.
            return nullptr;
    }
}

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Value of one standard base64 character, or -1 for any other character, including '='.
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
    // libplist takes a 32-bit length, so larger inputs are refused along with empty ones.
    if (bytes.empty() || bytes.size() > std::numeric_limits<uint32_t>::max()) return std::nullopt;
    // The root container holds values as deep as a JSON document may be.
    constexpr std::size_t kMaxDepth = kJSONMaxDepth + 1;
    // Each format is vetted by its own checker before libplist sees it.
    if (plist_is_binary(bytes.data(), static_cast<uint32_t>(bytes.size()))) {
        if (!binaryPlistIsSafe(bytes, kMaxDepth)) return std::nullopt;
    } else {
        // The XML reader accepts a document cut off after its root element;
        // a file without its closing tag was not written whole.
        std::string_view text = bytes;
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
        // Trailing white space is trimmed first, so a newline after </plist> still passes the
        // end-tag test.
        if (!text.ends_with("</plist>") || !xmlPlistIsSafe(text, kMaxDepth)) return std::nullopt;
    }
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    // A document that libplist cannot parse leaves root null.
    if (!root) return std::nullopt;
    PlistPtr owner(root);
    PlistReader reader(kMaxDepth);
    auto value = reader.toJSON(root);
    // A tree that the reader flagged is dropped whole and never returned half-converted.
    if (!reader.ok()) return std::nullopt;
    return value;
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
    // The text is copied out first, then freed with libplist's own function.
    plist_to_xml_free(xml);
    return out;
}

nlohmann::json taggedDate(double secondsSince1970) { return nlohmann::json{{kDateTag, secondsSince1970}}; }

nlohmann::json taggedData(std::string_view bytes) { return nlohmann::json{{kDataTag, base64Encode(bytes)}}; }

std::optional<double> untagDate(const nlohmann::json& v) {
    // Exactly one member is required, so {"$date": 1, "x": 2} stays a dictionary.
    if (!v.is_object() || v.size() != 1) return std::nullopt;
    auto it = v.find(kDateTag);
    if (it == v.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}

std::optional<std::string> untagData(const nlohmann::json& v) {
    if (!v.is_object() || v.size() != 1) return std::nullopt;
    auto it = v.find(kDataTag);
    if (it == v.end() || !it->is_string()) return std::nullopt;
    // Malformed base64 under the tag means the value is not data.
    return base64Decode(it->get_ref<const std::string&>());
}

std::string base64Encode(std::string_view bytes) {
    std::string out;
    // Four characters per started group of three bytes, e.g. 5 bytes reserve 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Each whole three-byte group becomes four characters.
    for (; i + 2 < bytes.size(); i += 3) {
        const uint32_t n = (uint32_t(uint8_t(bytes[i])) << 16) | (uint32_t(uint8_t(bytes[i + 1])) << 8) |
                           uint32_t(uint8_t(bytes[i + 2]));
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
        out += kAlphabet[n & 63];
    }
    const std::size_t rest = bytes.size() - i;
    // One leftover byte gives two characters and "==", and two leftover bytes give three
    // characters and "="; e.g. "M" encodes as "TQ==" and "Ma" as "TWE=".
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
    // After white space is removed, the text must come in whole groups of four, so unpadded input
    // is refused.
    if (digits.size() % 4 != 0) return std::nullopt;
    std::string out;
    out.reserve(digits.size() / 4 * 3);
    for (std::size_t i = 0; i < digits.size(); i += 4) {
        const bool last = i + 4 == digits.size();
        int d[4];
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = digits[i + k];
            // '=' is accepted only in the third and fourth places of the last group.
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
        // Each '=' drops one output byte: a last group "TQ==" yields one byte and "TWE=" yields
        // two.
        if (padding < 2) out += static_cast<char>((n >> 8) & 0xFF);
        if (padding < 1) out += static_cast<char>(n & 0xFF);
    }
    return out;
}

}  // namespace detail
