// The JSON reader: any text gives a value or nothing, and a value written
// out reads back the same.
#include <nlohmann/json.hpp>

#include "Foundation/JSON.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto value = JSONValueFromText(fuzz::text(data, size));
    if (!value) return 0;
    const std::string written = JSONStringFromValue(*value);
    auto again = JSONValueFromText(written);
    fuzz::check(again.has_value(), "a written value does not read back");
    fuzz::check(*again == *value, "a written value reads back changed");
    return 0;
}
