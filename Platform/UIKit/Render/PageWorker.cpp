#include "PageWorker.h"

#include <pthread.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

#include "Foundation/NSRunLoop.h"
#include "Foundation/Singleton.h"

namespace detail {

namespace {

// Deeply nested pages recurse deeply in the layout engine.
constexpr std::size_t kStackSize = 16u * 1024u * 1024u;

struct PageQueue {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<std::function<void()>()>> jobs;
    std::uint64_t epoch = 0;  // raised by every reset
    bool started = false;
};

// Never destroyed: the thread may still be finishing a job while the program ends.
PageQueue& queue() {
    static auto* q = new PageQueue();
    return *q;
}

void* serve(void*) {
    auto& q = queue();
    for (;;) {
        std::function<std::function<void()>()> job;
        std::uint64_t epoch = 0;
        {
            std::unique_lock lock(q.mutex);
            q.wake.wait(lock, [&] { return !q.jobs.empty(); });
            job = std::move(q.jobs.front());
            q.jobs.pop_front();
            epoch = q.epoch;
        }
        auto then = job();
        job = nullptr;
        {
            std::lock_guard lock(q.mutex);
            if (then && epoch == q.epoch) NSRunLoop::mainRunLoop().post(std::move(then));
        }
        then = nullptr;  // an answer dropped by a reset goes here, outside the lock
    }
    return nullptr;
}

const GlobalStateReset kPageWorkReset(ResetStage::Threads, [] {
    auto& q = queue();
    std::deque<std::function<std::function<void()>()>> dropped;
    {
        std::lock_guard lock(q.mutex);
        dropped.swap(q.jobs);
        ++q.epoch;
    }
});

}  // namespace

void runPageWork(std::function<std::function<void()>()> work) {
    auto& q = queue();
    std::lock_guard lock(q.mutex);
    if (!q.started) {
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setstacksize(&attributes, kStackSize);
        pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
        pthread_t thread;
        q.started = pthread_create(&thread, &attributes, serve, nullptr) == 0;
        pthread_attr_destroy(&attributes);
        if (!q.started) return;  // no thread: the page is never shown, the program goes on
    }
    q.jobs.push_back(std::move(work));
    q.wake.notify_one();
}

}  // namespace detail
