#pragma once
// Device locale and time zone: platform settings a test can pin.
#include <string>

class NSLocale {
public:
    // ICU locale identifier, e.g. "en_US". Default: from LC_ALL or LANG, else
    // "en_US". Setting "" goes back to the default.
    static std::string currentLocaleIdentifier();
    static void setCurrentLocaleIdentifier(std::string identifier);
    // Preferred languages, first the current one ("en").
    static std::string preferredLanguage();
};

class NSTimeZone {
public:
    // IANA name, e.g. "Europe/Berlin". Default: TZ, else the /etc/localtime
    // link, else "UTC". Setting "" goes back to the default.
    static std::string systemTimeZoneName();
    static void setSystemTimeZoneName(std::string name);
};
