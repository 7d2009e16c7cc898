/*
 * Runs operations on detached worker threads that share one reference-counted state with the queue
 * object. Adding an operation or changing the limit starts workers up to the limit, but never more
 * than pending plus running operations; each worker takes pending operations in FIFO order until
 * none is left, then exits, and the last one out wakes waiters. Every worker holds the state, so
 * it outlives the queue object while work remains.
 */
#include "NSOperationQueue.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <thread>

#include "Dispatch.h"

void NSOperation::setCompletionBlock(std::function<void()> block) {
    std::lock_guard lock(_mutex);
    _completion = std::move(block);
}

std::function<void()> NSOperation::completionBlock() const {
    std::lock_guard lock(_mutex);
    return _completion;
}

// The exchange lets only one caller run the operation; a call while executing or after finishing
// returns at once. A cancelled operation skips main() but still finishes and posts its completion.
void NSOperation::start() {
    if (_finished || _executing.exchange(true)) return;
    if (!_cancelled) main();
    _executing = false;
    _finished = true;
    std::function<void()> completion;
    {
        std::lock_guard lock(_mutex);
        // Moved out so the completion is posted once; completionBlock() afterwards returns an
        // empty function.
        completion = std::move(_completion);
    }
    if (completion) dispatch_async(dispatch_get_main_queue(), std::move(completion));
}

struct detail::OperationQueueState : std::enable_shared_from_this<OperationQueueState> {
    std::mutex mutex;
    std::condition_variable idle;
    std::deque<std::shared_ptr<NSOperation>> pending;
    std::vector<std::shared_ptr<NSOperation>> running;
    // -1 means no fixed limit; limit() then picks one.
    int maxConcurrent = NSOperationQueue::NSOperationQueueDefaultMaxConcurrentOperationCount;
    int workers = 0;
    std::string name;

    int limit() const {
        if (maxConcurrent > 0) return maxConcurrent;
        // A non-positive setting follows the hardware: 8 hardware threads give 8, and a hardware
        // count of 0 or 1 gives 2.
        return static_cast<int>(std::max(2u, std::thread::hardware_concurrency()));
    }

    void spawnLocked() {
        // E.g. limit 4, three pending, nothing running and no workers: three threads start, not
        // four.
        while (workers < limit() && workers < static_cast<int>(pending.size() + running.size())) {
            ++workers;
            std::thread([self = shared_from_this()] { self->work(); }).detach();
        }
    }

    void work() {
        while (true) {
            std::shared_ptr<NSOperation> op;
            {
                std::lock_guard lock(mutex);
                if (pending.empty()) {
                    --workers;
                    // Notified under the mutex; the waiter also needs pending to be empty.
                    if (workers == 0) idle.notify_all();
                    return;
                }
                op = std::move(pending.front());
                pending.pop_front();
                running.push_back(op);
            }
            // Runs outside the lock so other threads can add or cancel operations meanwhile.
            op->start();
            std::lock_guard lock(mutex);
            // Removed by identity once finished; until then cancelAllOperations can still reach
            // it.
            running.erase(std::find(running.begin(), running.end(), op));
        }
    }
};

NSOperationQueue::NSOperationQueue() : _state(std::make_shared<detail::OperationQueueState>()) {}
NSOperationQueue::~NSOperationQueue() = default;

void NSOperationQueue::setMaxConcurrentOperationCount(int count) {
    std::lock_guard lock(_state->mutex);
    // Lowering the count stops no running worker; only a higher count starts more.
    _state->maxConcurrent = count;
    _state->spawnLocked();
}

int NSOperationQueue::maxConcurrentOperationCount() const {
    std::lock_guard lock(_state->mutex);
    return _state->maxConcurrent;
}

void NSOperationQueue::setName(std::string name) {
    std::lock_guard lock(_state->mutex);
    _state->name = std::move(name);
}

std::string NSOperationQueue::name() const {
    std::lock_guard lock(_state->mutex);
    return _state->name;
}

void NSOperationQueue::addOperation(std::shared_ptr<NSOperation> op) {
    if (!op) return;
    std::lock_guard lock(_state->mutex);
    _state->pending.push_back(std::move(op));
    _state->spawnLocked();
}

void NSOperationQueue::addOperationWithBlock(std::function<void()> block) {
    addOperation(NSBlockOperation::blockOperationWithBlock(std::move(block)));
}

void NSOperationQueue::cancelAllOperations() {
    std::lock_guard lock(_state->mutex);
    // Cancelling a running operation only sets its flag; main() must check isCancelled() itself,
    // while pending ones will skip main().
    for (auto& op : _state->pending) op->cancel();
    for (auto& op : _state->running) op->cancel();
}

void NSOperationQueue::waitUntilAllOperationsAreFinished() {
    std::unique_lock lock(_state->mutex);
    _state->idle.wait(lock, [this] { return _state->workers == 0 && _state->pending.empty(); });
}

std::size_t NSOperationQueue::operationCount() const {
    std::lock_guard lock(_state->mutex);
    return _state->pending.size() + _state->running.size();
}
