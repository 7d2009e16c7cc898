#pragma once
// The beta-testing and crash-report client. No service to reach here: the
// stand-in records that it was started (never the token itself in any log).
#include <string>

class TestFlight {
public:
    static void takeOff(const std::string& applicationToken);
    static int takeOffCount();
    // Whether the last start used exactly this token (tests).
    static bool tookOffWithToken(const std::string& applicationToken);
};
