#pragma once
// Grand Central Dispatch stand-in: the main queue (the main run loop), a global
// concurrent queue (a thread pool sized to the cores) and serial queues.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "NSDate.h"
#include "Singleton.h"

class DispatchQueue {
public:
    virtual ~DispatchQueue() = default;
    virtual void async(std::function<void()> block) = 0;
    // Runs the block on the queue and waits for it. Never call it for the
    // queue you are running on.
    virtual void sync(std::function<void()> block);
    virtual bool isMain() const { return false; }
    virtual const std::string& label() const = 0;
};

using dispatch_queue_t = std::shared_ptr<DispatchQueue>;
using dispatch_block_t = std::function<void()>;
// An absolute time on the process clock, in seconds since 1970.
using dispatch_time_t = double;

inline constexpr std::int64_t NSEC_PER_SEC = 1'000'000'000LL;
inline constexpr std::int64_t NSEC_PER_MSEC = 1'000'000LL;
inline constexpr long DISPATCH_QUEUE_PRIORITY_HIGH = 2;
inline constexpr long DISPATCH_QUEUE_PRIORITY_DEFAULT = 0;
inline constexpr long DISPATCH_QUEUE_PRIORITY_LOW = -2;
inline constexpr long DISPATCH_QUEUE_PRIORITY_BACKGROUND = -32768;
inline constexpr double DISPATCH_TIME_NOW = 0;

enum class DispatchQueueAttr { Serial, Concurrent };
inline constexpr DispatchQueueAttr DISPATCH_QUEUE_SERIAL = DispatchQueueAttr::Serial;
inline constexpr DispatchQueueAttr DISPATCH_QUEUE_CONCURRENT = DispatchQueueAttr::Concurrent;

dispatch_queue_t dispatch_get_main_queue();
dispatch_queue_t dispatch_get_global_queue(long priority = DISPATCH_QUEUE_PRIORITY_DEFAULT, unsigned long flags = 0);
dispatch_queue_t dispatch_queue_create(const std::string& label, DispatchQueueAttr attr = DISPATCH_QUEUE_SERIAL);

// when is DISPATCH_TIME_NOW (0) or an earlier dispatch_time; delta in nanoseconds.
dispatch_time_t dispatch_time(dispatch_time_t when, std::int64_t deltaNanoseconds);

void dispatch_async(const dispatch_queue_t& queue, dispatch_block_t block);
void dispatch_sync(const dispatch_queue_t& queue, dispatch_block_t block);
// The block is queued when the process clock reaches `when`.
void dispatch_after(dispatch_time_t when, const dispatch_queue_t& queue, dispatch_block_t block);

// Once per run of the application: a reset of the process's state (a test's
// restart) runs the block again, as a new process would.
using dispatch_once_t = OnceFlag;
inline void dispatch_once(dispatch_once_t* predicate, const dispatch_block_t& block) { predicate->call(block); }

// Waits until every block queued on the global queue so far has finished (tests).
void dispatchWaitForGlobalQueueIdle();
