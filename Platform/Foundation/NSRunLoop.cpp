/*
 * Implements the run loop as a mutex-guarded FIFO of blocks plus timers ordered by fire time and
 * sequence number, with a token index for cancellation. Posting and scheduling may come from any
 * thread and wake sleepers through a condition variable. runPending drains queued blocks first,
 * then due timers, re-reading the clock each time, and counts work and display updates apart. run,
 * runUntil and advance build on runPending: the first two sleep for a capped time between passes,
 * and advance moves a virtual clock to each timer's date in turn.
 */
#include "NSRunLoop.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <thread>
#include <unordered_map>

#include "Clock.h"
#include "Singleton.h"

struct NSRunLoop::Impl {
    // The sequence number breaks ties so timers with the same fire time coexist in the map and run
    // in scheduling order: two at 100.0 with seqs 5 and 6 run 5 first.
    struct TimerKey {
        double fire;
        std::uint64_t seq;
        bool operator<(const TimerKey& o) const { return fire < o.fire || (fire == o.fire && seq < o.seq); }
    };

    mutable std::mutex mutex;
    std::condition_variable cv;
    struct Queued {
        std::function<void()> block;
        bool work = true;  // false: a display update
        explicit operator bool() const { return static_cast<bool>(block); }
    };
    std::deque<Queued> queue;
    std::map<TimerKey, Queued> timers;
    // Maps each token, which equals its timer's seq, to the key, so cancel can find the timer's
    // entry.
    std::unordered_map<TimerToken, TimerKey> tokens;
    std::uint64_t nextSeq = 1;
    std::atomic<bool> stopped{false};
    std::atomic<std::uint64_t> blocksRun{0}, displayUpdatesRun{0};
    // The constructing thread owns the loop; a reset of the main loop hands it to the resetting
    // thread.
    std::thread::id owner = std::this_thread::get_id();

    // Takes the next block to run: queued blocks first, then the earliest due timer.
    Queued takeNext(double now) {
        std::lock_guard lock(mutex);
        // A queued block always goes before a due timer, so a timer runs only when the queue is
        // empty at that moment.
        if (!queue.empty()) {
            auto next = std::move(queue.front());
            queue.pop_front();
            return next;
        }
        // A timer whose fire time equals now counts as due.
        if (!timers.empty() && timers.begin()->first.fire <= now) {
            auto node = timers.extract(timers.begin());
            tokens.erase(node.key().seq);
            return std::move(node.mapped());
        }
        // An empty Queued converts to false, which ends the runPending loop.
        return {};
    }

    TimerToken addTimer(NSDate fireDate, Queued timer);

    void push(Queued next) {
        {
            std::lock_guard lock(mutex);
            queue.push_back(std::move(next));
        }
        cv.notify_all();
    }
};

namespace {
// Kept outside any loop object so a signal handler needs only one atomic store; isStopped ORs it
// with the loop's own flag.
std::atomic<bool> gSignalStop{false};
}  // namespace

const GlobalStateReset NSRunLoop::_reset(ResetStage::MainLoop, [] { resetMainRunLoop(); });

NSRunLoop::NSRunLoop() : _impl(std::make_unique<Impl>()) {}
NSRunLoop::~NSRunLoop() = default;

NSRunLoop& NSRunLoop::mainRunLoop() {
    // Never destroyed, as the global queue's pool.
    static NSRunLoop* loop = new NSRunLoop();
    return *loop;
}

void NSRunLoop::resetMainRunLoop() {
    // Blocks may hold objects whose destructors post again; free them outside the lock.
    std::deque<Impl::Queued> queue;
    std::map<Impl::TimerKey, Impl::Queued> timers;
    {
        auto& loop = mainRunLoop();
        std::lock_guard lock(loop._impl->mutex);
        // Swapped into locals so the blocks are destroyed when this function returns, after the
        // lock is released.
        queue.swap(loop._impl->queue);
        timers.swap(loop._impl->timers);
        loop._impl->tokens.clear();
        loop._impl->stopped = false;
        loop._impl->owner = std::this_thread::get_id();
    }
    gSignalStop = false;
}

void NSRunLoop::post(std::function<void()> block) { _impl->push({std::move(block), true}); }

void NSRunLoop::postDisplayUpdate(std::function<void()> block) { _impl->push({std::move(block), false}); }

TimerToken NSRunLoop::Impl::addTimer(NSDate fireDate, Queued timer) {
    TimerToken token;
    {
        std::lock_guard lock(mutex);
        // Tokens start at 1, so 0 never names a timer; NSTimer relies on 0 meaning none.
        token = nextSeq++;
        TimerKey key{fireDate.timeIntervalSince1970(), token};
        timers.emplace(key, std::move(timer));
        tokens.emplace(token, key);
    }
    cv.notify_all();
    return token;
}

TimerToken NSRunLoop::schedule(NSDate fireDate, std::function<void()> block) {
    return _impl->addTimer(fireDate, {std::move(block), true});
}

TimerToken NSRunLoop::scheduleDisplayUpdate(NSDate fireDate, std::function<void()> block) {
    return _impl->addTimer(fireDate, {std::move(block), false});
}

TimerToken NSRunLoop::scheduleAfter(NSTimeInterval seconds, std::function<void()> block) {
    return schedule(NSDate::dateWithTimeIntervalSinceNow(seconds), std::move(block));
}

bool NSRunLoop::cancel(TimerToken token) {
    // Declared before the lock guard so the cancelled block is destroyed after unlocking.
    Impl::Queued dropped;
    std::lock_guard lock(_impl->mutex);
    auto it = _impl->tokens.find(token);
    if (it == _impl->tokens.end()) return false;
    auto t = _impl->timers.find(it->second);
    if (t != _impl->timers.end()) {
        dropped = std::move(t->second);
        _impl->timers.erase(t);
    }
    _impl->tokens.erase(it);
    return true;
}

std::uint64_t NSRunLoop::workCount() const { return _impl->blocksRun; }

std::uint64_t NSRunLoop::displayUpdateCount() const { return _impl->displayUpdatesRun; }

bool NSRunLoop::runPending() {
    bool ran = false;
    // The clock is re-read on every pass, so timers that fall due while blocks run are picked up
    // in the same call.
    while (auto next = _impl->takeNext(Clock::current().now())) {
        ++(next.work ? _impl->blocksRun : _impl->displayUpdatesRun);
        next.block();
        ran = true;
    }
    return ran;
}

namespace {
// How long to sleep before the next timer is due, on the system clock.
std::chrono::duration<double> waitFor(const std::optional<NSDate>& next, double cap) {
    double wait = cap;
    // On a virtual clock a timer cannot come due by waiting, so the full cap is slept. On the
    // system clock a timer due in 0.02 s with a cap of 0.05 waits 0.02, and an overdue one waits
    // 0.
    if (next && !Clock::current().isVirtual()) {
        wait = std::min(wait, std::max(0.0, next->timeIntervalSince1970() - Clock::current().now()));
    }
    return std::chrono::duration<double>(wait);
}
}  // namespace

bool NSRunLoop::runUntil(const std::function<bool()>& predicate, double realTimeout) {
    // Measured on the steady clock, so a virtual clock never stretches or shortens the timeout.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(realTimeout);
    while (true) {
        runPending();
        if (predicate()) return true;
        auto now = std::chrono::steady_clock::now();
        // At the deadline the predicate is asked once more and its answer returned.
        if (now >= deadline) return predicate();
        double remaining = std::chrono::duration<double>(deadline - now).count();
        auto next = nextFireDate();
        std::unique_lock lock(_impl->mutex);
        // The queue is checked under the mutex that posting takes, so a post made before this
        // check skips the wait and one made after it notifies the wait.
        if (!_impl->queue.empty()) continue;
        // Waits at most 50 ms so a predicate changed by another thread without posting is still
        // noticed promptly.
        _impl->cv.wait_for(lock, waitFor(next, std::min(remaining, 0.05)));
    }
}

void NSRunLoop::run() {
    while (!isStopped()) {
        runPending();
        if (isStopped()) break;
        auto next = nextFireDate();
        std::unique_lock lock(_impl->mutex);
        if (!_impl->queue.empty() || _impl->stopped) continue;
        // Waits of at most a quarter second keep a stop requested from a
        // signal handler prompt, and an idle program asleep.
        _impl->cv.wait_for(lock, waitFor(next, 0.25));
    }
}

void NSRunLoop::stop() {
    // The flag stays set, so later run() calls return at once; only a reset of the main loop
    // clears it.
    _impl->stopped = true;
    _impl->cv.notify_all();
}

bool NSRunLoop::isStopped() const { return _impl->stopped || gSignalStop; }

void NSRunLoop::requestStopFromSignal() { gSignalStop = true; }

// E.g. a virtual clock at 10, advance(5), timers at 12 and 14: the clock is set to 12 and that
// timer fires, then 14 and that timer fires, then the clock is set to 15 with a final drain. On
// the system clock only the currently due work runs.
void NSRunLoop::advance(NSTimeInterval seconds) {
    auto& clock = Clock::current();
    auto* vclock = dynamic_cast<VirtualClock*>(&clock);
    double target = clock.now() + seconds;
    while (true) {
        runPending();
        auto next = nextFireDate();
        if (!next || next->timeIntervalSince1970() > target) break;
        // The clock only moves forward; an overdue timer fires without moving time back.
        if (vclock && next->timeIntervalSince1970() > vclock->now()) vclock->set(next->timeIntervalSince1970());
        if (!vclock) break;  // the system clock cannot be moved
    }
    if (vclock && vclock->now() < target) vclock->set(target);
    runPending();
}

std::optional<NSDate> NSRunLoop::nextFireDate() const {
    std::lock_guard lock(_impl->mutex);
    if (_impl->timers.empty()) return std::nullopt;
    // The map's first entry is the earliest fire time, ties broken by sequence number.
    return NSDate(_impl->timers.begin()->first.fire);
}

std::size_t NSRunLoop::pendingTimerCount() const {
    std::lock_guard lock(_impl->mutex);
    return _impl->timers.size();
}

bool NSRunLoop::isMainThread() const {
    std::lock_guard lock(_impl->mutex);
    return _impl->owner == std::this_thread::get_id();
}

// Compares the caller with the main loop's owner thread.
bool NSThreadIsMainThread() { return NSRunLoop::mainRunLoop().isMainThread(); }
