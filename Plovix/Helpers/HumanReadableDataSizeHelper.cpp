/*
 * Formats byte counts. The value is divided by 1000 or 1024 until it drops below the divisor or
 * the last prefix is reached, then it is printed through a number formatter followed by the prefix
 * and "B".
 */
#include "Helpers/HumanReadableDataSizeHelper.h"

#include <array>
#include <cstddef>
#include <string_view>

#include <fmt/format.h>

#include "Foundation/NSFormatters.h"

namespace {

constexpr std::array<std::string_view, 9> kSiPrefixes = {{"", "k", "M", "G", "T", "P", "E", "Z", "Y"}};
constexpr std::array<std::string_view, 9> kBinaryPrefixes = {{"", "ki", "Mi", "Gi", "Ti", "Pi", "Ei", "Zi", "Yi"}};

}  // namespace

std::string HumanReadableDataSizeHelper::humanReadableSizeFromBytes(double bytes, bool useSiPrefixes,
                                                                    bool useSiMultiplier) {
    const auto& prefixes = useSiPrefixes ? kSiPrefixes : kBinaryPrefixes;
    const double divisor = useSiMultiplier ? 1000.0 : 1024.0;

    double value = bytes;
    std::size_t index = 0;
    // The index stops at the last prefix, so a huge value stays large rather than indexing past
    // the table. A value below the divisor, such as 512, stays at index 0 with an empty prefix.
    while (value >= divisor && index < prefixes.size() - 1) {
        value /= divisor;
        ++index;
    }

    NSNumberFormatter formatter;
    formatter.setRoundingMode(NSNumberFormatterRoundingMode::HalfEven);
    // Below the third prefix no decimals are shown. For example, 1,572,864 bytes with 1024 is 1.5
    // at index 2 and rounds half-even to 2, while 1,610,612,736 bytes is 1.5 at index 3 and keeps
    // its decimal.
    formatter.setMaximumFractionDigits(index < 3 ? 0 : 2);
    return fmt::format("{} {}{}", formatter.stringFromNumber(value), prefixes[index], "B");
}

std::string HumanReadableDataSizeHelper::humanReadableSizeFromBytes(double bytes) {
    return humanReadableSizeFromBytes(bytes, false, false);
}
