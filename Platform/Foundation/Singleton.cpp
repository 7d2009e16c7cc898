#include "Singleton.h"

#include <atomic>
#include <vector>

#include "NSLog.h"

namespace {

struct StageReset {
    ResetStage stage;
    std::function<void()> reset;
};

struct Registry {
    std::mutex mutex;
    std::vector<std::function<void()>> oneShot;
    std::vector<StageReset> always;
    std::atomic<std::uint64_t> generation{1};
    std::atomic<bool> resetting{false};
};

// Never destroyed: statics of other files may register or reset while the
// process's statics are torn down.
Registry& registry() {
    static Registry* r = new Registry();
    return *r;
}

constexpr ResetStage kStages[] = {ResetStage::Threads, ResetStage::MainLoop, ResetStage::State, ResetStage::Settings};
// Destructors that make state again are rare and make little; more rounds
// than this means a loop.
constexpr int kMaxRounds = 4;

void runStage(ResetStage stage) {
    std::vector<std::function<void()>> resets;
    {
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        for (const auto& s : r.always)
            if (s.stage == stage) resets.push_back(s.reset);
    }
    for (auto& reset : resets) reset();
}

void reset(ResetStage last) {
    auto& r = registry();
    if (r.resetting.exchange(true)) return;  // a reset reached from inside a reset
    for (int round = 0;; ++round) {
        std::vector<std::function<void()>> oneShot;
        {
            std::lock_guard lock(r.mutex);
            oneShot.swap(r.oneShot);
        }
        // Newest first: a singleton made later may hold on to an earlier one.
        for (auto it = oneShot.rbegin(); it != oneShot.rend(); ++it) (*it)();
        for (auto stage : kStages)
            if (stage <= last) runStage(stage);
        std::lock_guard lock(r.mutex);
        if (r.oneShot.empty()) break;
        if (round + 1 == kMaxRounds) {
            PLog("GlobalState", "State made again {} times during the reset is kept", r.oneShot.size());
            break;
        }
    }
    ++r.generation;
    r.resetting = false;
}

}  // namespace

void detail::registerSingletonReset(std::function<void()> reset) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.oneShot.push_back(std::move(reset));
}

GlobalStateReset::GlobalStateReset(ResetStage stage, std::function<void()> reset) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.always.push_back({stage, std::move(reset)});
}

void resetAllSingletons() { reset(ResetStage::State); }

void resetGlobalState() { reset(ResetStage::Settings); }

std::uint64_t globalResetGeneration() { return registry().generation.load(); }
