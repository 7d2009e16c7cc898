#pragma once
// Timers on the main run loop. A scheduled timer keeps its target alive until
// it is invalidated (a one-shot timer invalidates itself after firing).
#include <functional>
#include <memory>

#include "NSDate.h"
#include "NSRunLoop.h"

class NSTimer : public std::enable_shared_from_this<NSTimer> {
public:
    using Block = std::function<void(NSTimer&)>;

    // The block form; `target` (may be null) is retained until invalidation,
    // as the selector form retains its target.
    static std::shared_ptr<NSTimer> scheduledTimerWithTimeInterval(NSTimeInterval interval, bool repeats, Block block,
                                                                   std::shared_ptr<void> target = nullptr);

    void invalidate();
    bool isValid() const { return _valid; }
    // Runs the block now; a one-shot timer is then invalidated.
    void fire();
    NSDate fireDate() const { return _fireDate; }
    NSTimeInterval timeInterval() const { return _interval; }
    bool repeats() const { return _repeats; }
    // The block only changes what views draw (it marks them with
    // setNeedsDisplay): a window may then redraw just those views.
    void setRedrawsOnly(bool redrawsOnly);

    NSTimer(NSTimeInterval interval, bool repeats, Block block, std::shared_ptr<void> target);
    ~NSTimer();

private:
    void scheduleNext();
    void fired();

    NSTimeInterval _interval;
    bool _repeats;
    Block _block;
    std::shared_ptr<void> _target;
    bool _valid = true, _redrawsOnly = false;
    NSDate _fireDate;
    TimerToken _token = 0;
    // The run loop owns a scheduled timer until it is invalidated.
    std::shared_ptr<NSTimer> _selfRetain;
};
