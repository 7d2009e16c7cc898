#pragma once
#include <string_view>

// The product title: the title of the application's alerts and the subject of its mails.
inline constexpr std::string_view kAppTitle = "Plovix";
