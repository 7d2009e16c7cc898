/*
 * Reads each program setting from the environment variable its EnvironmentSetting maps to, and
 * reads nothing else.
 */
#include "Constants/EnvironmentSettings.h"

#include <cstdlib>

namespace {
const char* variableName(EnvironmentSetting setting) {
    switch (setting) {
        case EnvironmentSetting::Server:
            return "PLOVIX_SERVER";
        case EnvironmentSetting::SiteURL:
            return "PLOVIX_SITE_URL";
        case EnvironmentSetting::VideoHost:
            return "PLOVIX_VIDEO_HOST";
        case EnvironmentSetting::MovieAddend:
            return "PLOVIX_MOVIE_ADDEND";
        case EnvironmentSetting::TestFlightToken:
            return "PLOVIX_TESTFLIGHT_TOKEN";
        case EnvironmentSetting::FlurryAPIKey:
            return "PLOVIX_FLURRY_API_KEY";
    }
    return "";
}
}  // namespace

std::optional<std::string> environmentSetting(EnvironmentSetting setting) {
    // Copies the value at once, because getenv's buffer may be overwritten by later environment
    // calls; an unset variable gives nullopt.
    if (const char* value = std::getenv(variableName(setting))) return std::string(value);
    return std::nullopt;
}
