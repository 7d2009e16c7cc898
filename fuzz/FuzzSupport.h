#pragma once
// What the fuzz targets share: one sandbox folder for the process (removed
// when it ends), the main run loop driven until a condition holds, and a
// hard stop that libFuzzer reports as a crash with the input that caused it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace fuzz {

// Makes the sandbox (a fresh temporary folder) the application's root, once.
void setUpSandbox();
const std::string& sandbox();

// Drains the main run loop until the condition holds; a condition that does
// not come true within the time is a finding.
void runUntil(const std::function<bool()>& condition, double seconds = 20);

// Ends the run as a finding when the condition is false.
void check(bool condition, const char* what);

inline std::string_view text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Writes bytes to a file, replacing it.
void writeFile(const std::string& path, std::string_view bytes);

}  // namespace fuzz
