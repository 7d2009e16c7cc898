#include "Singleton.h"

#include <vector>

namespace {
std::mutex& registryMutex() {
    static std::mutex m;
    return m;
}
std::vector<std::function<void()>>& registry() {
    static std::vector<std::function<void()>> r;
    return r;
}
}  // namespace

void detail::registerSingletonReset(std::function<void()> reset) {
    std::lock_guard lock(registryMutex());
    registry().push_back(std::move(reset));
}

void resetAllSingletons() {
    std::vector<std::function<void()>> resets;
    {
        std::lock_guard lock(registryMutex());
        resets.swap(registry());
    }
    // Newest first: a singleton made later may hold on to an earlier one.
    for (auto it = resets.rbegin(); it != resets.rend(); ++it) (*it)();
}
