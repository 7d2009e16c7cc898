/*
 * Resolves the current locale identifier and time zone name from the process environment on first
 * request. Both values are cached in function-local statics behind one mutex. Later reads return
 * the cached value until a setter replaces it, or until an empty argument or the Settings-stage
 * reset clears it, after which the next read detects it again.
 */
#include "NSLocale.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>

#include "Singleton.h"

namespace {

// This one mutex guards both cached values and their detection.
std::mutex& localeMutex() {
    static std::mutex m;
    return m;
}
std::optional<std::string>& localeStorage() {
    static std::optional<std::string> identifier;
    return identifier;
}
std::optional<std::string>& timeZoneStorage() {
    static std::optional<std::string> name;
    return name;
}

const GlobalStateReset kLocaleReset(ResetStage::Settings, [] {
    std::lock_guard lock(localeMutex());
    localeStorage().reset();
    timeZoneStorage().reset();
});

// "de_DE.UTF-8@euro" -> "de_DE"; "C", "POSIX" and anything odd -> nothing.
std::optional<std::string> icuIdentifier(const char* posix) {
    if (!posix || !*posix) return std::nullopt;
    std::string id = posix;
    id = id.substr(0, id.find_first_of(".@"));
    if (id.empty() || id == "C" || id == "POSIX") return std::nullopt;
    for (char& c : id) {
        // Hyphens become underscores, so "en-GB" yields "en_GB"; any other character that is not
        // alphanumeric rejects the whole value.
        if (c == '-') c = '_';
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return std::nullopt;
    }
    // An identifier starting with a digit or an underscore is rejected.
    if (!std::isalpha(static_cast<unsigned char>(id.front()))) return std::nullopt;
    return id;
}

// The first of LC_ALL and LANG that is set decides, as for the C library.
std::string environmentLocale() {
    for (const char* name : {"LC_ALL", "LANG"}) {
        const char* value = std::getenv(name);
        // An unusable value does not fall through to LANG: LC_ALL=C with a valid LANG still gives
        // en_US.
        if (value && *value) return icuIdentifier(value).value_or("en_US");
    }
    return "en_US";
}

std::string systemTimeZone() {
    if (const char* tz = std::getenv("TZ"); tz && *tz) {
        std::string name = tz;
        // A leading colon, as in ":Europe/Berlin", is dropped, and a path keeps only what follows
        // zoneinfo/, so "/usr/share/zoneinfo/Asia/Tokyo" becomes "Asia/Tokyo".
        if (name.front() == ':') name.erase(0, 1);
        if (auto at = name.find("zoneinfo/"); at != std::string::npos) name.erase(0, at + 9);
        if (!name.empty()) return name;
    }
    std::error_code ec;
    const std::string link = std::filesystem::read_symlink("/etc/localtime", ec).string();
    if (!ec) {
        // The bounds check refuses a link that ends right at zoneinfo/ and so names no zone.
        if (auto at = link.find("zoneinfo/"); at != std::string::npos && at + 9 < link.size()) {
            return link.substr(at + 9);
        }
    }
    return "UTC";
}

}  // namespace

std::string NSLocale::currentLocaleIdentifier() {
    std::lock_guard lock(localeMutex());
    auto& id = localeStorage();
    if (!id) id = environmentLocale();
    return *id;
}

void NSLocale::setCurrentLocaleIdentifier(std::string identifier) {
    std::lock_guard lock(localeMutex());
    // An empty identifier clears the override, so the next read detects the locale from the
    // environment again.
    if (identifier.empty()) {
        localeStorage().reset();
    } else {
        localeStorage() = std::move(identifier);
    }
}

std::string NSLocale::preferredLanguage() {
    const std::string id = currentLocaleIdentifier();
    // This is the text before the first underscore, so "pt_BR" gives "pt"; an identifier without
    // an underscore is returned whole.
    return id.substr(0, id.find('_'));
}

std::string NSTimeZone::systemTimeZoneName() {
    std::lock_guard lock(localeMutex());
    auto& name = timeZoneStorage();
    if (!name) name = systemTimeZone();
    return *name;
}

void NSTimeZone::setSystemTimeZoneName(std::string name) {
    std::lock_guard lock(localeMutex());
    if (name.empty()) {
        timeZoneStorage().reset();
    } else {
        timeZoneStorage() = std::move(name);
    }
}
