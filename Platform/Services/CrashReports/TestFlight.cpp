#include "Services/CrashReports/TestFlight.h"

#include <mutex>

namespace {
std::mutex gMutex;
int gCount = 0;
std::string gToken;
}  // namespace

void TestFlight::takeOff(const std::string& applicationToken) {
    std::lock_guard lock(gMutex);
    ++gCount;
    gToken = applicationToken;
}

int TestFlight::takeOffCount() {
    std::lock_guard lock(gMutex);
    return gCount;
}

bool TestFlight::tookOffWithToken(const std::string& applicationToken) {
    std::lock_guard lock(gMutex);
    return gCount > 0 && gToken == applicationToken;
}

void TestFlight::reset() {
    std::lock_guard lock(gMutex);
    gCount = 0;
    gToken.clear();
}
