#pragma once
// The download queue.
#include <string_view>

// Posted (object nil) whenever the queue's list of downloads changes.
inline constexpr std::string_view kDownloadsCounterChanged = "kDownloadsCounterChanged";
