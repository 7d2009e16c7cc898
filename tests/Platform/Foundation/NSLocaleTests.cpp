/*
 * Checks how the current locale and the system time zone come from the environment, and how
 * setting them pins a value. ScopedEnv sets a variable for one case, with nullopt standing for an
 * unset variable. Setting an empty identifier or name drops any pinned value, so the next read
 * consults the environment again. Each test ends by setting empty again, so later tests see the
 * environment default.
 */
#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "Foundation/NSLocale.h"
#include "Support/ScopedEnv.h"

namespace {

TEST(NSLocale, DefaultComesFromTheEnvironment) {
    struct Case {
        std::optional<std::string> lcAll, lang;
        std::string identifier, language;
    };
    // LC_ALL wins over LANG unless it is empty. The encoding after "." and the modifier after "@"
    // are cut. "C", "C.UTF-8", "POSIX", no variable at all, and a value that is not a locale name
    // all fall back to en_US. The language is the part before "_".
    const std::vector<Case> cases = {
        {std::nullopt, "de_DE.UTF-8", "de_DE", "de"},
        {std::nullopt, "pt_BR@euro", "pt_BR", "pt"},
        {std::nullopt, "fr", "fr", "fr"},
        {"ru_RU.UTF-8", "de_DE.UTF-8", "ru_RU", "ru"},
        {"", "it_IT", "it_IT", "it"},
        {"C", "de_DE.UTF-8", "en_US", "en"},
        {std::nullopt, "C.UTF-8", "en_US", "en"},
        {std::nullopt, "POSIX", "en_US", "en"},
        {std::nullopt, std::nullopt, "en_US", "en"},
        {std::nullopt, "../../etc", "en_US", "en"},
    };
    for (const auto& c : cases) {
        ScopedEnv all("LC_ALL", c.lcAll);
        ScopedEnv lang("LANG", c.lang);
        // Clearing the pinned identifier in the loop makes each case read the variables it just
        // set.
        NSLocale::setCurrentLocaleIdentifier("");
        EXPECT_EQ(NSLocale::currentLocaleIdentifier(), c.identifier) << c.lang.value_or("-");
        EXPECT_EQ(NSLocale::preferredLanguage(), c.language) << c.lang.value_or("-");
    }
}

TEST(NSLocale, SettingPinsTheLocale) {
    ScopedEnv lang("LANG", "de_DE.UTF-8");
    // A set identifier wins over LANG. The empty set that follows undoes it for later tests.
    NSLocale::setCurrentLocaleIdentifier("es_ES");
    EXPECT_EQ(NSLocale::currentLocaleIdentifier(), "es_ES");
    EXPECT_EQ(NSLocale::preferredLanguage(), "es");
    NSLocale::setCurrentLocaleIdentifier("");
}

TEST(NSTimeZone, DefaultComesFromTZAndCanBePinned) {
    {
        ScopedEnv tz("TZ", ":Europe/Berlin");
        NSTimeZone::setSystemTimeZoneName("");
        // A leading colon is dropped, and in the next block a full zoneinfo path is cut down to
        // the zone name.
        EXPECT_EQ(NSTimeZone::systemTimeZoneName(), "Europe/Berlin");
    }
    {
        ScopedEnv tz("TZ", "/usr/share/zoneinfo/Asia/Tokyo");
        NSTimeZone::setSystemTimeZoneName("");
        EXPECT_EQ(NSTimeZone::systemTimeZoneName(), "Asia/Tokyo");
    }
    {
        ScopedEnv tz("TZ", std::nullopt);
        NSTimeZone::setSystemTimeZoneName("");
        // With TZ unset, the name comes from the system and only has to be non-empty.
        EXPECT_FALSE(NSTimeZone::systemTimeZoneName().empty());
    }
    // A pinned name holds until it is set to empty again.
    NSTimeZone::setSystemTimeZoneName("America/New_York");
    EXPECT_EQ(NSTimeZone::systemTimeZoneName(), "America/New_York");
    NSTimeZone::setSystemTimeZoneName("");
}

}  // namespace
