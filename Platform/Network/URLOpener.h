#pragma once
// Opens addresses outside the application. Only http and https are opened; on
// Linux through `xdg-open`, started without a shell. Every request is recorded,
// and a test can replace what opening does.
#include <functional>
#include <string>
#include <vector>

class URLOpener {
public:
    // Whether the address was accepted (http or https) and handed on.
    static bool openURL(const std::string& url);

    // Every address asked for, accepted or not, in order.
    static std::vector<std::string> requestedURLs();
    // The accepted ones, in order.
    static std::vector<std::string> openedURLs();
    static void clearRecords();

    // Replaces the opener (nullptr: xdg-open). Called only for accepted addresses.
    using Handler = std::function<bool(const std::string&)>;
    static void setHandler(Handler handler);

    // The default opener: posix_spawn of xdg-open found on PATH; false when none.
    static bool spawnSystemOpener(const std::string& url);
};
