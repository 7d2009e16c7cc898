// The lenient conversions, on the input as text and on every value of the
// input read as JSON.
#include <cmath>

#include <nlohmann/json.hpp>

#include "Foundation/JSON.h"
#include "Foundation/Lenient.h"
#include "FuzzSupport.h"

namespace {

// Volatile, so every sum is really stored and the conversions feeding it cannot be dropped as
// unused work.
volatile double sink = 0;

void convertText(std::string_view s) {
    // Each result is widened to double before adding, and the bool counts as 0 or 1, so all six
    // calls feed the one stored sum.
    sink = sink + lenient::intValue(s) + static_cast<double>(lenient::integerValue(s)) +
           static_cast<double>(lenient::longLongValue(s)) + lenient::floatValue(s) + lenient::doubleValue(s) +
           lenient::boolValue(s);
}

void convertValue(const nlohmann::json& v) {
    sink = sink + lenient::intValue(v) + static_cast<double>(lenient::integerValue(v)) +
           static_cast<double>(lenient::longLongValue(v)) + lenient::floatValue(v) + lenient::doubleValue(v) +
           lenient::boolValue(v);
    // Only a string value may give a text back, and that text must then convert exactly as the
    // value did.
    if (auto s = lenient::stringValue(v)) {
        fuzz::check(v.is_string(), "a text from a value that is not one");
        // A text converts as the same text does.
        fuzz::check(lenient::integerValue(v) == lenient::integerValue(*s), "text and value convert differently");
        fuzz::check(lenient::boolValue(v) == lenient::boolValue(*s), "text and value convert differently");
    }
    (void)lenient::member(v, "id");
    // Range-for over an object visits its member values, not its keys, so every nested value at
    // any depth goes through the same conversions.
    if (v.is_array() || v.is_object()) {
        for (const auto& item : v) convertValue(item);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = fuzz::text(data, size);
    convertText(text);
    // Input that does not parse as JSON has still been converted as text above.
    if (auto value = JSONValueFromText(text)) convertValue(*value);
    return 0;
}
