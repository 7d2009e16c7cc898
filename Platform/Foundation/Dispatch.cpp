#include "Dispatch.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <thread>
#include <vector>

#include "Clock.h"
#include "NSRunLoop.h"

void DispatchQueue::sync(std::function<void()> block) {
    std::promise<void> done;
    auto future = done.get_future();
    async([&] {
        block();
        done.set_value();
    });
    future.wait();
}

namespace {

class MainQueue final : public DispatchQueue {
public:
    void async(std::function<void()> block) override { NSRunLoop::mainRunLoop().post(std::move(block)); }
    void sync(std::function<void()> block) override {
        if (NSThreadIsMainThread()) {
            block();
            return;
        }
        DispatchQueue::sync(std::move(block));
    }
    bool isMain() const override { return true; }
    const std::string& label() const override {
        static const std::string l = "com.apple.main-thread";
        return l;
    }
};

// A fixed pool of worker threads shared by every global queue priority.
class GlobalQueue final : public DispatchQueue {
public:
    GlobalQueue() {
        // At least four workers, so blocking work cannot starve a two-core machine.
        unsigned n = std::max(4u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < n; ++i) std::thread([this] { work(); }).detach();
    }
    void async(std::function<void()> block) override {
        {
            std::lock_guard lock(_mutex);
            _queue.push_back(std::move(block));
            ++_outstanding;
        }
        _cv.notify_one();
    }
    const std::string& label() const override {
        static const std::string l = "com.apple.root.default-qos";
        return l;
    }
    void waitIdle() {
        std::unique_lock lock(_mutex);
        _idle.wait(lock, [this] { return _outstanding == 0; });
    }

private:
    void work() {
        while (true) {
            std::function<void()> block;
            {
                std::unique_lock lock(_mutex);
                _cv.wait(lock, [this] { return !_queue.empty(); });
                block = std::move(_queue.front());
                _queue.pop_front();
            }
            block();
            block = nullptr;
            std::lock_guard lock(_mutex);
            if (--_outstanding == 0) _idle.notify_all();
        }
    }

    std::mutex _mutex;
    std::condition_variable _cv;
    std::condition_variable _idle;
    std::deque<std::function<void()>> _queue;
    std::size_t _outstanding = 0;
};

// Runs its blocks one at a time, in order, on a thread of its own that lives
// while blocks are queued.
class SerialQueue final : public DispatchQueue, public std::enable_shared_from_this<SerialQueue> {
public:
    explicit SerialQueue(std::string label) : _label(std::move(label)) {}
    void async(std::function<void()> block) override {
        std::lock_guard lock(_mutex);
        _queue.push_back(std::move(block));
        if (!_running) {
            _running = true;
            // The drain thread keeps the queue alive until it is empty, as a
            // dispatch queue with pending work is retained by the system.
            std::thread([self = shared_from_this()] { self->drain(); }).detach();
        }
    }
    const std::string& label() const override { return _label; }

private:
    void drain() {
        while (true) {
            std::function<void()> block;
            {
                std::lock_guard lock(_mutex);
                if (_queue.empty()) {
                    _running = false;
                    return;
                }
                block = std::move(_queue.front());
                _queue.pop_front();
            }
            block();
        }
    }

    std::string _label;
    std::mutex _mutex;
    std::deque<std::function<void()>> _queue;
    bool _running = false;
};

// Blocks of a concurrent private queue go to the shared pool.
class ConcurrentQueue final : public DispatchQueue {
public:
    ConcurrentQueue(std::string label, dispatch_queue_t target)
        : _label(std::move(label)), _target(std::move(target)) {}
    void async(std::function<void()> block) override { _target->async(std::move(block)); }
    const std::string& label() const override { return _label; }

private:
    std::string _label;
    dispatch_queue_t _target;
};

std::atomic<GlobalQueue*> gPoolMade{nullptr};

// Never destroyed: worker threads may still run while static objects are torn down at exit.
GlobalQueue* globalPool() {
    static GlobalQueue* pool = [] {
        auto* made = new GlobalQueue();
        gPoolMade = made;
        return made;
    }();
    return pool;
}

// Work still running on the pool may post to the main queue: it ends before
// the queue is emptied.
const GlobalStateReset kGlobalQueueReset(ResetStage::Threads, [] {
    if (auto* pool = gPoolMade.load()) pool->waitIdle();
});

}  // namespace

dispatch_queue_t dispatch_get_main_queue() {
    static dispatch_queue_t q = std::make_shared<MainQueue>();
    return q;
}

dispatch_queue_t dispatch_get_global_queue(long /*priority*/, unsigned long /*flags*/) {
    static dispatch_queue_t q(globalPool(), [](DispatchQueue*) {});
    return q;
}

dispatch_queue_t dispatch_queue_create(const std::string& label, DispatchQueueAttr attr) {
    if (attr == DispatchQueueAttr::Concurrent)
        return std::make_shared<ConcurrentQueue>(label, dispatch_get_global_queue());
    return std::make_shared<SerialQueue>(label);
}

dispatch_time_t dispatch_time(dispatch_time_t when, std::int64_t deltaNanoseconds) {
    double base = when == DISPATCH_TIME_NOW ? Clock::current().now() : when;
    return base + static_cast<double>(deltaNanoseconds) / static_cast<double>(NSEC_PER_SEC);
}

void dispatch_async(const dispatch_queue_t& queue, dispatch_block_t block) { queue->async(std::move(block)); }

void dispatch_sync(const dispatch_queue_t& queue, dispatch_block_t block) { queue->sync(std::move(block)); }

void dispatch_after(dispatch_time_t when, const dispatch_queue_t& queue, dispatch_block_t block) {
    // Timing lives on the main run loop so the virtual clock governs every delay.
    NSRunLoop::mainRunLoop().schedule(NSDate(when), [queue, block = std::move(block)]() mutable {
        if (queue->isMain())
            block();
        else
            queue->async(std::move(block));
    });
}

void dispatchWaitForGlobalQueueIdle() { globalPool()->waitIdle(); }
