/*
 * Builds embed addresses and keeps two process-wide settings, the movie addend and the video host.
 * Each setting is looked up in order: an override stored under a mutex, then an environment
 * setting, then a built-in default. A reset hook clears both overrides. vkLinkFromLanguageInfo
 * combines "apple" and "google" from the record with the title's remote id and either the addend
 * (type 0) or the season and episode numbers, and appends "microsoft" as the hash.
 */
#include "Helpers/LinkFormatter.h"

#include <cctype>
#include <charconv>
#include <mutex>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "Constants/EnvironmentSettings.h"
#include "CoreData/Entities/ArtworkEntity.h"
#include "CoreData/Entities/VideoGroupEntity.h"
#include "CoreData/Entities/VideoUnitEntity.h"
#include "Foundation/Lenient.h"
#include "Foundation/Singleton.h"

namespace {

std::mutex gLinkFormatterMutex;
std::optional<std::int64_t> gAddend;
std::optional<std::string> gHost;
// At the settings reset stage both overrides are dropped, so the environment and the defaults
// apply again.
const GlobalStateReset kLinkFormatterReset(ResetStage::Settings, [] {
    std::lock_guard lock(gLinkFormatterMutex);
    gAddend.reset();
    gHost.reset();
});

// Accepts only a whole base-10 integer. Leading '+', whitespace, trailing characters, empty text
// and values outside int64 all give nothing.
std::optional<std::int64_t> parseInteger(const char* text) {
    if (!text) return std::nullopt;
    std::string_view s(text);
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
    return value;
}

// Sums wrap like the 64-bit arithmetic of the server instead of overflowing.
std::int64_t wrappingSum(std::initializer_list<std::int64_t> values) {
    std::uint64_t sum = 0;
    // Unsigned addition wraps modulo 2^64, where signed overflow would be undefined; for example,
    // INT64_MAX plus 1 comes back as INT64_MIN.
    for (auto v : values) sum += static_cast<std::uint64_t>(v);
    return static_cast<std::int64_t>(sum);
}

// Strings are used verbatim, integers print through dump and floats through fmt; anything else,
// including a missing member, becomes "(null)".
std::string textOf(const nlohmann::json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_number_integer() || v.is_number_unsigned()) return v.dump();
    if (v.is_number_float()) return fmt::format("{}", v.get<double>());
    return "(null)";
}

}  // namespace

std::int64_t LinkFormatter::movieAddend() {
    {
        std::lock_guard lock(gLinkFormatterMutex);
        // The lock covers only the override read; the environment is consulted after it is
        // released.
        if (gAddend) return *gAddend;
    }
    auto text = environmentSetting(EnvironmentSetting::MovieAddend);
    // An environment value that is not a clean integer is ignored and the default applies.
    if (auto env = parseInteger(text ? text->c_str() : nullptr)) return *env;
    return kDefaultMovieAddend;
}

void LinkFormatter::setMovieAddend(std::optional<std::int64_t> addend) {
    std::lock_guard lock(gLinkFormatterMutex);
    gAddend = addend;
}

bool LinkFormatter::isAcceptableHost(const std::string& host) {
    if (host.empty() || host.front() == ':' || host.front() == '.') return false;
    std::size_t colons = 0;
    for (char c : host) {
        if (c == ':')
            ++colons;
        else if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-')
            return false;
    }
    if (colons > 1) return false;
    if (colons == 1) {
        auto port = host.substr(host.find(':') + 1);
        auto n = parseInteger(port.c_str());
        if (!n || *n <= 0 || *n > 65535) return false;
    }
    return true;
}

std::string LinkFormatter::videoHost() {
    {
        std::lock_guard lock(gLinkFormatterMutex);
        if (gHost) return *gHost;
    }
    // An environment host that fails the check falls through to the default.
    if (auto env = environmentSetting(EnvironmentSetting::VideoHost); env && isAcceptableHost(*env)) return *env;
    return kDefaultVideoHost;
}

bool LinkFormatter::setVideoHost(std::optional<std::string> host) {
    // Validation comes before locking, so a rejected host leaves the override untouched. Passing
    // nullopt clears the override.
    if (host && !isAcceptableHost(*host)) return false;
    std::lock_guard lock(gLinkFormatterMutex);
    gHost = std::move(host);
    return true;
}

std::optional<std::string> LinkFormatter::vkLinkFromLanguageInfo(const nlohmann::json& languageInfo,
                                                                 const std::shared_ptr<VideoUnitEntity>& videoUnit) {
    auto artwork = videoUnit ? videoUnit->artworkEntity() : nullptr;
    if (!artwork) return std::nullopt;
    // A missing remote id counts as 0, as do a missing type, season or episode number.
    const std::int64_t remoteId = artwork->remoteId().value_or(0);
    const std::int64_t apple = lenient::longLongValue(lenient::member(languageInfo, "apple"));
    const std::int64_t google = lenient::longLongValue(lenient::member(languageInfo, "google"));
    std::int64_t first = 0, second = 0;
    // Type 0 takes the addend path. With apple 100, remote id 5 and addend 0, first is 105.
    if (artwork->type().value_or(0) == 0) {
        const std::int64_t addend = movieAddend();
        first = wrappingSum({apple, remoteId, addend});
        second = wrappingSum({google, remoteId, addend});
    } else {
        auto group = videoUnit->videoGroup();
        const std::int64_t season = group ? group->number().value_or(0) : 0;
        const std::int64_t episode = videoUnit->number().value_or(0);
        // With apple 100, remote id 5, season 2 and episode 3, first is 110; second uses google
        // the same way.
        first = wrappingSum({apple, remoteId, season, episode});
        second = wrappingSum({google, remoteId, season, episode});
    }
    // The host is read again on every call, so a changed setting affects the next link.
    return fmt::format("http://{}/video_ext.php?oid={}&id={}&hash={}", videoHost(), first, second,
                       textOf(lenient::member(languageInfo, "microsoft")));
}
