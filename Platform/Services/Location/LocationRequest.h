#pragma once
// Location: a one-shot request for the device's position at a desired
// accuracy with a time-out on the main clock. There is no location service
// here: the device's position is a setting of the program (none by default,
// as a device with location off), answered on the main queue; with none, the
// request times out.
#include <functional>
#include <memory>
#include <optional>

#include "Foundation/NSDate.h"

struct CLLocation {
    double latitude = 0;
    double longitude = 0;
    double horizontalAccuracy = 0;  // metres
    NSDate timestamp;
    bool operator==(const CLLocation&) const = default;
};

enum class LocationAccuracy { City, Neighborhood, Block, House, Room };
enum class LocationStatus { Success, TimedOut, ServicesDenied, Error };

class LocationRequest {
public:
    using Completion = std::function<void(std::optional<CLLocation>, LocationAccuracy, LocationStatus)>;

    // The completion runs once on the main queue: the device's position when
    // one is set, else a time-out after `timeout` seconds on the main clock.
    // The time-out would wait for the user's authorisation answer; there is
    // no prompt here, so it starts at once.
    static void requestLocationWithDesiredAccuracy(LocationAccuracy accuracy, double timeout, bool delayUntilAuthorized,
                                                   Completion completion);

    // The device's position (nothing: location off).
    static void setDeviceLocation(std::optional<CLLocation> location);
    static std::optional<CLLocation> deviceLocation();
    // Requests made so far (tests).
    static int requestCount();
};
