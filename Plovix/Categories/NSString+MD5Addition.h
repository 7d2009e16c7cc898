#pragma once
// MD5 of a text, as download file names and the device identifier use it.
#include <optional>
#include <string>
#include <string_view>

// 32 lower-case hexadecimal digits of the MD5 of the text's bytes up to the
// first zero byte; nothing for an empty text.
std::optional<std::string> stringFromMD5(std::string_view string);
