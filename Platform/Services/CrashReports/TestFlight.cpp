/*
 * Counts takeOff calls and keeps the latest token, both under one mutex; the Settings reset stage
 * clears them.
 */
#include "Services/CrashReports/TestFlight.h"

#include <mutex>

#include "Foundation/Singleton.h"

namespace {
std::mutex gTestFlightMutex;
int gCount = 0;
std::string gToken;

// The service's records outlast a restart of the application.
const GlobalStateReset kTestFlightReset(ResetStage::Settings, [] {
    std::lock_guard lock(gTestFlightMutex);
    gCount = 0;
    gToken.clear();
});
}  // namespace

void TestFlight::takeOff(const std::string& applicationToken) {
    std::lock_guard lock(gTestFlightMutex);
    ++gCount;
    gToken = applicationToken;
}

int TestFlight::takeOffCount() {
    std::lock_guard lock(gTestFlightMutex);
    return gCount;
}

bool TestFlight::tookOffWithToken(const std::string& applicationToken) {
    std::lock_guard lock(gTestFlightMutex);
    // Only the last token counts: after takeOff("a") and takeOff("b") the count is 2 and "a" gives
    // false.
    return gCount > 0 && gToken == applicationToken;
}
