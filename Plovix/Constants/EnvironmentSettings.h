#pragma once
// The program's settings from the environment, all read here. Each caller
// checks the value it gets as it would any outside input.
#include <optional>
#include <string>

enum class EnvironmentSetting {
    Server,           // $PLOVIX_SERVER: the catalogue server's address
    SiteURL,          // $PLOVIX_SITE_URL: the product web site shared in posts and mail
    VideoHost,        // $PLOVIX_VIDEO_HOST: the host of the embed pages
    MovieAddend,      // $PLOVIX_MOVIE_ADDEND: the number added to a movie id in its embed link
    TestFlightToken,  // $PLOVIX_TESTFLIGHT_TOKEN: the crash reporter's key
    FlurryAPIKey,     // $PLOVIX_FLURRY_API_KEY: the analytics key
};

// The variable's text; nothing when it is not set (an empty value is set).
std::optional<std::string> environmentSetting(EnvironmentSetting setting);
