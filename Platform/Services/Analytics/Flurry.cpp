/*
 * Records each call made to the analytics client, in order, into one process-wide State guarded by
 * its mutex. Every setter and query takes that lock. startSession keeps the key apart from the
 * log, so calls() never returns it while startedWithKey can still check it. The Settings reset
 * stage clears the log and every flag.
 */
#include "Services/Analytics/Flurry.h"

#include "Foundation/Singleton.h"

namespace {
// The log plus the key, the started flag and the crash-reporting flag, all read and written under
// mutex.
struct State {
    std::mutex mutex;
    std::vector<Flurry::Call> calls;
    std::string key;
    bool started = false;
    bool crashReporting = false;
};

State& flurryState() {
    // Function-local static, so it is built on first use, including when the reset runs first.
    static State s;
    return s;
}

// The service's records outlast a restart of the application.
const GlobalStateReset kFlurryReset(ResetStage::Settings, [] {
    std::lock_guard lock(flurryState().mutex);
    flurryState().calls.clear();
    flurryState().key.clear();
    flurryState().started = false;
    flurryState().crashReporting = false;
});
}  // namespace

void Flurry::setAppVersion(const std::string& version) {
    std::lock_guard lock(flurryState().mutex);
    flurryState().calls.push_back({"setAppVersion", version, {}, false});
}

void Flurry::startSession(const std::string& apiKey) {
    std::lock_guard lock(flurryState().mutex);
    // The key is left out of the recorded call's value.
    flurryState().calls.push_back({"startSession", "", {}, false});
    flurryState().key = apiKey;
    flurryState().started = true;
}

void Flurry::setCrashReportingEnabled(bool enabled) {
    std::lock_guard lock(flurryState().mutex);
    // The flag is recorded as the strings "YES" or "NO".
    flurryState().calls.push_back({"setCrashReportingEnabled", enabled ? "YES" : "NO", {}, false});
    flurryState().crashReporting = enabled;
}

void Flurry::logEvent(const std::string& eventName, const std::map<std::string, std::string>& parameters, bool timed) {
    std::lock_guard lock(flurryState().mutex);
    flurryState().calls.push_back({"logEvent", eventName, parameters, timed});
}

std::vector<Flurry::Call> Flurry::calls() {
    std::lock_guard lock(flurryState().mutex);
    // Returns a copy, so callers read it without holding the lock.
    return flurryState().calls;
}

bool Flurry::sessionStarted() {
    std::lock_guard lock(flurryState().mutex);
    return flurryState().started;
}

bool Flurry::startedWithKey(const std::string& apiKey) {
    std::lock_guard lock(flurryState().mutex);
    // Needs a started session and the latest key: after startSession("a") and startSession("b"),
    // "a" gives false.
    return flurryState().started && flurryState().key == apiKey;
}

bool Flurry::crashReportingEnabled() {
    std::lock_guard lock(flurryState().mutex);
    return flurryState().crashReporting;
}
