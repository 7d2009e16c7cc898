/*
 * Creates filters only while a process-wide availability flag is on; the flag is atomic and the
 * Settings reset turns it back on.
 */
#include "CAFilter.h"

#include <atomic>

#include "Foundation/Singleton.h"

namespace {
std::atomic<bool> gAvailable{true};
const GlobalStateReset kCAFilterReset(ResetStage::Settings, [] { gAvailable = true; });
}  // namespace

std::shared_ptr<CAFilter> CAFilter::filterWithType(const std::string& type) {
    if (!gAvailable) return nullptr;
    return std::make_shared<CAFilter>(type);
}
bool CAFilter::isAvailable() { return gAvailable; }
void CAFilter::setAvailable(bool available) { gAvailable = available; }

// Answers a copy of the stored input, or nothing for a key never set.
std::optional<CAFilterValue> CAFilter::valueForKey(const std::string& key) const {
    auto it = _inputs.find(key);
    if (it == _inputs.end()) return std::nullopt;
    return it->second;
}
