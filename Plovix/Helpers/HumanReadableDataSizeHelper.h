#pragma once
// Byte counts as short texts: "512 B", "1,024 kB", "1.5 GB".
#include <string>

class HumanReadableDataSizeHelper {
public:
    HumanReadableDataSizeHelper() = delete;

    // SI prefixes give "k", "M", "G"...; binary ones "ki", "Mi", "Gi"...
    // The SI multiplier divides by 1000, else by 1024.
    static std::string humanReadableSizeFromBytes(double bytes, bool useSiPrefixes, bool useSiMultiplier);
    // Binary prefixes, division by 1024.
    static std::string humanReadableSizeFromBytes(double bytes);
};
