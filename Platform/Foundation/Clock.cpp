#include "Clock.h"

#include <chrono>
#include <mutex>

#include "Singleton.h"

namespace {
std::mutex gClockMutex;
std::shared_ptr<Clock> gInstalled;
std::atomic<Clock*> gCurrent{nullptr};

const GlobalStateReset kClockReset(ResetStage::Settings, [] { Clock::install(nullptr); });

SystemClock& systemClock() {
    static SystemClock clock;
    return clock;
}
}  // namespace

Clock& Clock::current() {
    Clock* c = gCurrent.load(std::memory_order_acquire);
    return c ? *c : systemClock();
}

void Clock::install(std::shared_ptr<Clock> clock) {
    std::lock_guard lock(gClockMutex);
    gCurrent.store(clock.get(), std::memory_order_release);
    // The old clock stays alive until replaced, so a reader that just loaded
    // the pointer never sees it freed under it within the same install.
    gInstalled = std::move(clock);
}

double SystemClock::now() const {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

VirtualClock::VirtualClock(double start) : _now(start) {}

double VirtualClock::now() const { return _now.load(); }

void VirtualClock::set(double t) { _now.store(t); }
