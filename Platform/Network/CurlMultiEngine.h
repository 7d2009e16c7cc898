#pragma once
// A curl multi handle driven by a thread of its own: the queue of transfers
// handed to it, the transfers curl runs, and the count of those not finished
// yet, which tests and resets wait on. Transfer has a `CURL* easy`.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <curl/curl.h>

#include "Network/CurlSupport.h"

namespace detail {

template <typename Transfer>
class CurlMultiEngine {
public:
    CurlMultiEngine(const CurlMultiEngine&) = delete;
    CurlMultiEngine& operator=(const CurlMultiEngine&) = delete;

    // Queued for the engine's thread, counted until done() for it.
    void add(std::shared_ptr<Transfer> t) {
        {
            std::lock_guard lock(_mutex);
            _incoming.push_back(std::move(t));
            ++_inFlight;
        }
        wakeup();
    }

    void wakeup() { curl_multi_wakeup(_multi); }

    // A transfer that never reaches the engine's thread, counted all the same.
    void countOutside() {
        std::lock_guard lock(_mutex);
        ++_inFlight;
    }

    // One counted transfer has finished.
    void done() {
        std::lock_guard lock(_mutex);
        if (_inFlight > 0) --_inFlight;
        _idle.notify_all();
    }

    bool waitIdle(double timeout) {
        std::unique_lock lock(_mutex);
        return _idle.wait_for(lock, std::chrono::duration<double>(timeout), [this] { return _inFlight == 0; });
    }

    std::size_t inFlight() {
        std::lock_guard lock(_mutex);
        return _inFlight;
    }

protected:
    CurlMultiEngine() {
        ensureCurlGlobal();
        _multi = curl_multi_init();
    }

    ~CurlMultiEngine() { curl_multi_cleanup(_multi); }

    // The subclass starts its loop once it is whole...
    void start(std::function<void()> loop) { _thread = std::thread(std::move(loop)); }

    // ...and stops it first thing in its destructor, while the loop's state still stands.
    void stop() {
        {
            std::lock_guard lock(_mutex);
            _stopping = true;
        }
        wakeup();
        if (_thread.joinable()) _thread.join();
        for (auto& [easy, t] : _active) curl_multi_remove_handle(_multi, easy);
        _active.clear();
    }

    // What was queued since the last call; false once the engine stops.
    bool takeIncoming(std::vector<std::shared_ptr<Transfer>>& incoming) {
        std::lock_guard lock(_mutex);
        if (_stopping) return false;
        incoming.swap(_incoming);
        return true;
    }

    bool addToCurl(const std::shared_ptr<Transfer>& t) {
        if (curl_multi_add_handle(_multi, t->easy) != CURLM_OK) return false;
        _active.emplace(t->easy, t);
        return true;
    }

    // Runs what curl can run now, then hands each finished transfer, taken
    // out of curl, to `finished` with its result.
    template <typename Finished>
    void perform(Finished&& finished) {
        int running = 0;
        curl_multi_perform(_multi, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(_multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            CURL* easy = msg->easy_handle;
            const CURLcode code = msg->data.result;
            curl_multi_remove_handle(_multi, easy);
            auto it = _active.find(easy);
            if (it == _active.end()) continue;
            auto t = it->second;
            _active.erase(it);
            finished(t, code);
        }
    }

    // Short waits while transfers run, so silences are timed closely.
    void poll() { curl_multi_poll(_multi, nullptr, 0, _active.empty() ? 1000 : 50, nullptr); }

    CURLM* _multi = nullptr;
    std::map<CURL*, std::shared_ptr<Transfer>> _active;

private:
    std::thread _thread;
    std::mutex _mutex;
    std::condition_variable _idle;
    std::vector<std::shared_ptr<Transfer>> _incoming;
    std::size_t _inFlight = 0;
    bool _stopping = false;
};

}  // namespace detail
