#pragma once
// The main run loop: a FIFO queue of blocks plus timers ordered by fire date.
// Everything the application does runs here, on the thread that created it.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "NSDate.h"

using TimerToken = std::uint64_t;
class GlobalStateReset;

class NSRunLoop {
public:
    // Lives to the end of the process: other threads may post to it while
    // the process's statics are torn down.
    static NSRunLoop& mainRunLoop();

    // Queues a block; safe from any thread. Blocks run in the order posted.
    void post(std::function<void()> block);
    // Queues a block that only changes what views draw (it marks them with
    // setNeedsDisplay): it runs in order with the others but does not count
    // as work, so a window may redraw just those views.
    void postDisplayUpdate(std::function<void()> block);
    // Runs a block at a fire date on the clock; safe from any thread.
    TimerToken schedule(NSDate fireDate, std::function<void()> block);
    TimerToken scheduleAfter(NSTimeInterval seconds, std::function<void()> block);
    // A timer whose block, as postDisplayUpdate's, only marks views.
    TimerToken scheduleDisplayUpdate(NSDate fireDate, std::function<void()> block);
    // Cancels a scheduled block that has not run yet. Returns whether it was pending.
    bool cancel(TimerToken token);

    // Runs every queued block and every due timer, until none is left. Returns
    // whether anything ran.
    bool runPending();
    // Runs the loop until the predicate holds or realTimeout seconds pass.
    // Returns the predicate's last answer. On a virtual clock timers fire only
    // when time is advanced.
    bool runUntil(const std::function<bool()>& predicate, double realTimeout = 10.0);
    // Runs until stop() (from any thread or a signal handler through requestStop).
    void run();
    void stop();
    bool isStopped() const;
    // Async-signal-safe: asks the running loop to stop (SIGINT, SIGTERM).
    static void requestStopFromSignal();

    // Virtual clock only: moves time forward by seconds, firing every due
    // timer in date order and draining the queue between them.
    void advance(NSTimeInterval seconds);

    // Fire date of the earliest timer, if any.
    std::optional<NSDate> nextFireDate() const;
    std::size_t pendingTimerCount() const;
    // How many blocks and timers have run so far, display updates aside (a
    // window redraws only after work that may have changed what it shows).
    std::uint64_t workCount() const;
    // How many display updates have run so far.
    std::uint64_t displayUpdateCount() const;
    bool isMainThread() const;

    NSRunLoop();
    ~NSRunLoop();
    NSRunLoop(const NSRunLoop&) = delete;
    NSRunLoop& operator=(const NSRunLoop&) = delete;

private:
    // Forgets every queued block and timer, at a reset of the process's state.
    static void resetMainRunLoop();
    static const GlobalStateReset _reset;

    struct Impl;
    std::unique_ptr<Impl> _impl;
};

// Whether the caller runs on the main run loop's thread.
bool NSThreadIsMainThread();
