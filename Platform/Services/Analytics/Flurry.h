#pragma once
// The usage-analytics client. There is no service to reach here: the stand-in
// records what the application asked of it, in order, so tests can read it.
// The API key is never logged.
#include <map>
#include <mutex>
#include <string>
#include <vector>

class Flurry {
public:
    struct Call {
        std::string name;                               // "setAppVersion", "startSession", ...
        std::string value;                              // version or event name; empty for the key
        std::map<std::string, std::string> parameters;  // event parameters
        bool timed = false;
        bool operator==(const Call&) const = default;
    };

    static void setAppVersion(const std::string& version);
    static void startSession(const std::string& apiKey);
    static void setCrashReportingEnabled(bool enabled);
    static void logEvent(const std::string& eventName, const std::map<std::string, std::string>& parameters = {},
                         bool timed = false);

    static std::vector<Call> calls();
    static bool sessionStarted();
    // Whether the session was started with exactly this key (tests).
    static bool startedWithKey(const std::string& apiKey);
    static bool crashReportingEnabled();
};
