#include "Services/CrashReports/TestFlight.h"

#include <mutex>

namespace {
std::mutex gTestFlightMutex;
int gCount = 0;
std::string gToken;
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
    return gCount > 0 && gToken == applicationToken;
}

void TestFlight::reset() {
    std::lock_guard lock(gTestFlightMutex);
    gCount = 0;
    gToken.clear();
}
