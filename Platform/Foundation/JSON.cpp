#include "JSON.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

bool nestsTooDeep(std::string_view text, std::size_t maxDepth) {
    std::size_t depth = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        switch (c) {
            case '"':
                inString = true;
                break;
            case '[':
            case '{':
                if (++depth > maxDepth) return true;
                break;
            case ']':
            case '}':
                if (depth > 0) --depth;
                break;
            default:
                break;
        }
    }
    return false;
}

// What the parser refuses before it reads a token.
bool refusedUpFront(std::string_view text, std::size_t maxDepth) {
    // The parser takes a zero byte for the end of the input; JSON allows none anywhere.
    return text.empty() || text.find('\0') != std::string_view::npos || nestsTooDeep(text, maxDepth);
}

// Builds each element of the top array as the parser reads it, as the
// library's own tree builder does for a whole document (a repeated key keeps
// its last value), and hands it on once it is complete.
class ArrayElementReader final : public nlohmann::json_sax<nlohmann::json> {
public:
    using json = nlohmann::json;
    explicit ArrayElementReader(const std::function<bool(json&)>& each) : _each(each) {}

    bool null() override { return value(json(nullptr)); }
    bool boolean(bool v) override { return value(json(v)); }
    bool number_integer(number_integer_t v) override { return value(json(v)); }
    bool number_unsigned(number_unsigned_t v) override { return value(json(v)); }
    bool number_float(number_float_t v, const string_t&) override { return value(json(v)); }
    bool string(string_t& v) override { return value(json(std::move(v))); }
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override { return open(json::object()); }
    bool key(string_t& k) override {
        _slot = &(*_open.back())[std::move(k)];
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override {
        if (!_inTop) {
            // The document itself: only an array is read.
            _inTop = true;
            return true;
        }
        return open(json::array());
    }
    bool end_array() override {
        if (_open.empty()) return true;  // the end of the document's array
        return close();
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    // A scalar, or a container that opens; its place is in the open container
    // or, at the top, the element itself.
    json* place(json&& v) {
        if (_open.empty()) {
            _element = std::move(v);
            return &_element;
        }
        json& parent = *_open.back();
        if (parent.is_array()) {
            parent.get_ref<json::array_t&>().push_back(std::move(v));
            return &parent.get_ref<json::array_t&>().back();
        }
        *_slot = std::move(v);
        return _slot;
    }
    bool value(json&& v) {
        if (!_inTop) return false;
        const bool element = _open.empty();
        place(std::move(v));
        return !element || handOn();
    }
    bool open(json&& v) {
        if (!_inTop) return false;
        _open.push_back(place(std::move(v)));
        return true;
    }
    bool close() {
        _open.pop_back();
        return !_open.empty() || handOn();
    }
    bool handOn() {
        const bool more = _each(_element);
        _element = nullptr;
        return more;
    }

    const std::function<bool(json&)>& _each;
    bool _inTop = false;
    std::vector<json*> _open;
    json* _slot = nullptr;
    json _element;
};

}  // namespace

bool JSONForEachArrayElement(std::string_view text, const std::function<bool(nlohmann::json&)>& each,
                             std::size_t maxDepth) {
    if (refusedUpFront(text, maxDepth)) return false;
    try {
        ArrayElementReader reader(each);
        return nlohmann::json::sax_parse(text.begin(), text.end(), &reader);
    } catch (...) {
        // Out of memory, or an exception from `each`, ends the reading.
        return false;
    }
}

std::optional<nlohmann::json> JSONValueFromText(std::string_view text, std::size_t maxDepth) {
    if (refusedUpFront(text, maxDepth)) return std::nullopt;
    try {
        // No callback, no exceptions: a malformed text comes back discarded.
        nlohmann::json value = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
        if (value.is_discarded()) return std::nullopt;
        return value;
    } catch (...) {
        // Out of memory is the only thing left that can throw here.
        return std::nullopt;
    }
}

std::string JSONStringFromValue(const nlohmann::json& value) {
    try {
        return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    } catch (...) {
        return {};
    }
}
