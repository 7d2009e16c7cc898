#include "NSLocale.h"

#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>

#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace {

std::mutex gMutex;
std::optional<std::string> gLocale;
std::optional<std::string> gTimeZone;

// "de_DE.UTF-8@euro" -> "de_DE"; "C" and "POSIX" name no language.
std::string localeFromEnvironment() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (!value || !*value) continue;
        std::string id(value);
        id = id.substr(0, id.find_first_of(".@"));
        if (id.empty() || id == "C" || id == "POSIX") continue;
        return id;
    }
    return "en_US";
}

std::string hostTimeZone() {
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::detectHostTimeZone());
    icu::UnicodeString id;
    if (zone) zone->getID(id);
    std::string name;
    id.toUTF8String(name);
    if (name.empty() || name == "Etc/Unknown") return "UTC";
    return name;
}

}  // namespace

std::string NSLocale::currentLocaleIdentifier() {
    std::lock_guard lock(gMutex);
    if (!gLocale) gLocale = localeFromEnvironment();
    return *gLocale;
}

void NSLocale::setCurrentLocaleIdentifier(std::string identifier) {
    std::lock_guard lock(gMutex);
    gLocale = std::move(identifier);
}

std::string NSLocale::preferredLanguage() {
    const std::string id = currentLocaleIdentifier();
    return id.substr(0, id.find_first_of("_-"));
}

std::string NSTimeZone::systemTimeZoneName() {
    std::lock_guard lock(gMutex);
    if (!gTimeZone) gTimeZone = hostTimeZone();
    return *gTimeZone;
}

void NSTimeZone::setSystemTimeZoneName(std::string name) {
    std::lock_guard lock(gMutex);
    gTimeZone = std::move(name);
}
