/*
 * Builds timers on run-loop timers: each firing is one scheduled block holding only a weak
 * reference, while the timer keeps itself alive through _selfRetain until invalidated. A firing
 * runs the user block, then either reschedules a repeating timer to its next date after now or
 * invalidates a one-shot one. Invalidation cancels the pending run-loop entry and releases the
 * block, the target and the self-reference.
 */
#include "NSTimer.h"

#include <algorithm>

NSTimer::NSTimer(NSTimeInterval interval, bool repeats, Block block, std::shared_ptr<void> target)
    // A non-positive interval counts as 0.1 ms, as Foundation does.
    : _interval(interval > 0 ? interval : 0.0001),
      _repeats(repeats),
      _block(std::move(block)),
      _target(std::move(target)) {}

NSTimer::~NSTimer() = default;

std::shared_ptr<NSTimer> NSTimer::scheduledTimerWithTimeInterval(NSTimeInterval interval, bool repeats, Block block,
                                                                 std::shared_ptr<void> target) {
    auto timer = std::make_shared<NSTimer>(interval, repeats, std::move(block), std::move(target));
    // The first firing comes one (clamped) interval from now.
    timer->_fireDate = NSDate::dateWithTimeIntervalSinceNow(timer->_interval);
    timer->_selfRetain = timer;
    timer->scheduleNext();
    return timer;
}

void NSTimer::scheduleNext() {
    // A weak reference means a run-loop entry never keeps the timer alive; if the timer is gone,
    // the firing does nothing.
    std::weak_ptr<NSTimer> weak = weak_from_this();
    auto block = [weak] {
        if (auto self = weak.lock()) self->fired();
    };
    auto& loop = NSRunLoop::mainRunLoop();
    _token = _redrawsOnly ? loop.scheduleDisplayUpdate(_fireDate, block) : loop.schedule(_fireDate, block);
}

void NSTimer::setRedrawsOnly(bool redrawsOnly) {
    if (_redrawsOnly == redrawsOnly) return;
    _redrawsOnly = redrawsOnly;
    // The pending firing takes the new kind.
    if (_valid && _token && NSRunLoop::mainRunLoop().cancel(_token)) scheduleNext();
}

void NSTimer::fired() {
    // Holds the timer alive even if the block invalidates it and drops _selfRetain.
    auto keep = shared_from_this();
    if (!_valid) return;
    // The run-loop entry is used up, so invalidation during the block must not cancel this token.
    _token = 0;
    if (_block) _block(*this);
    if (!_valid) return;
    if (_repeats) {
        // Missed firings are skipped, not replayed.
        NSDate now = NSDate::date();
        // E.g. interval 1, fire date 10, now 12.5: the date steps to 11, 12, then 13, so the
        // firings at 11 and 12 are skipped.
        do {
            _fireDate = _fireDate.dateByAddingTimeInterval(_interval);
        } while (_fireDate <= now);
        scheduleNext();
    } else {
        invalidate();
    }
}

void NSTimer::fire() {
    if (!_valid) return;
    auto keep = shared_from_this();
    if (_block) _block(*this);
    // A repeating timer keeps its scheduled date; only a one-shot timer ends here.
    if (!_repeats) invalidate();
}

void NSTimer::invalidate() {
    if (!_valid) return;
    _valid = false;
    if (_token) NSRunLoop::mainRunLoop().cancel(_token);
    _token = 0;
    // Release what the timer retained; the caller's reference (or `keep`) holds us.
    Block block = std::move(_block);
    _target.reset();
    auto self = std::move(_selfRetain);
}
