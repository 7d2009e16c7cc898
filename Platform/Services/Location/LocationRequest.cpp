/*
 * Answers location requests from a stored setting instead of a location service. A set position is
 * copied with a fresh timestamp and handed back on the main queue with the requested accuracy.
 * With none, the completion gets nothing, City accuracy and TimedOut after `timeout` seconds on
 * the main run loop.
 */
#include "Services/Location/LocationRequest.h"

#include "Foundation/Dispatch.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/Singleton.h"

namespace {

std::optional<CLLocation> gDeviceLocationSetting;
int gLocationRequests = 0;

const GlobalStateReset kLocationReset(ResetStage::Settings, [] {
    gDeviceLocationSetting.reset();
    gLocationRequests = 0;
});

}  // namespace

void LocationRequest::requestLocationWithDesiredAccuracy(LocationAccuracy accuracy, double timeout, bool,
                                                         Completion completion) {
    // Counted before the completion check, so a request without a completion still counts.
    ++gLocationRequests;
    if (!completion) return;
    if (gDeviceLocationSetting) {
        CLLocation fix = *gDeviceLocationSetting;
        fix.timestamp = NSDate::date();
        dispatch_async(dispatch_get_main_queue(), [completion = std::move(completion), fix, accuracy] {
            completion(fix, accuracy, LocationStatus::Success);
        });
        return;
    }
    NSRunLoop::mainRunLoop().scheduleAfter(timeout, [completion = std::move(completion)] {
        completion(std::nullopt, LocationAccuracy::City, LocationStatus::TimedOut);
    });
}

void LocationRequest::setDeviceLocation(std::optional<CLLocation> location) {
    gDeviceLocationSetting = std::move(location);
}

std::optional<CLLocation> LocationRequest::deviceLocation() { return gDeviceLocationSetting; }

int LocationRequest::requestCount() { return gLocationRequests; }
