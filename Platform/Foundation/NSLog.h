#pragma once
// One log sink for the whole process. Classes log "[ClassName] message".
#include <fmt/format.h>
#include <functional>
#include <string>
#include <string_view>

namespace detail {
void writeLogLine(std::string_view line);
}

// Replaces the sink (nullptr restores standard error). Returns the old one.
using LogSink = std::function<void(std::string_view)>;
LogSink setLogSink(LogSink sink);

// Writes one line as it stands.
inline void NSLogLine(std::string_view line) { detail::writeLogLine(line); }

// "[ClassName] message" with fmt formatting.
template <typename... Args>
void PLog(std::string_view className, fmt::format_string<Args...> format, Args&&... args) {
    detail::writeLogLine(fmt::format("[{}] {}", className, fmt::format(format, std::forward<Args>(args)...)));
}
