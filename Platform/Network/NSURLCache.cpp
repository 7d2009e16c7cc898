/*
 * Keeps HTTP answers in an in-memory map keyed by URL, behind one process-wide instance that is
 * made on first use and can be swapped or dropped. Each entry is charged its body length plus its
 * URL length against the larger of the two capacities, and the entry with the oldest storedAt is
 * evicted first. isStorable and answersRequest read the answer's lower-cased Cache-Control to
 * decide what is kept and when a kept answer stands in for the network.
 */
#include "Network/NSURLCache.h"

#include <algorithm>
#include <cctype>

#include "Foundation/Singleton.h"

namespace {

struct SharedCacheSlot {
    std::mutex mutex;
    std::shared_ptr<NSURLCache> cache;
};

SharedCacheSlot& cache_slot() {
    static SharedCacheSlot s;
    return s;
}

// On a state reset the shared cache is moved out under the slot mutex; `old` is declared before
// the lock, so the dropped cache is destroyed after the mutex is released.
const GlobalStateReset kURLCacheReset(ResetStage::State, [] {
    std::shared_ptr<NSURLCache> old;
    std::lock_guard lock(cache_slot().mutex);
    old.swap(cache_slot().cache);
});

std::string cache_lowerCacheControl(const HTTPResponse& response) {
    std::string value = response.allHeaderFields.valueForKey("Cache-Control").value_or("");
    std::transform(value.begin(), value.end(), value.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return value;
}

// Reads the number after the first "max-age=": "public, max-age=60" gives 60, while "max-age="
// with no digits after it gives none, so the answer is never fresh.
std::optional<double> cache_maxAge(const HTTPResponse& response) {
    const std::string value = cache_lowerCacheControl(response);
    auto at = value.find("max-age=");
    if (at == std::string::npos) return std::nullopt;
    char* end = nullptr;
    long seconds = std::strtol(value.c_str() + at + 8, &end, 10);
    if (end == value.c_str() + at + 8) return std::nullopt;
    return static_cast<double>(seconds);
}

}  // namespace

std::shared_ptr<NSURLCache> NSURLCache::sharedURLCache() {
    auto& s = cache_slot();
    std::lock_guard lock(s.mutex);
    if (!s.cache) s.cache = std::make_shared<NSURLCache>();
    return s.cache;
}

// The previous cache is released after the lock, the same way the reset does it.
void NSURLCache::setSharedURLCache(std::shared_ptr<NSURLCache> cache) {
    auto& s = cache_slot();
    std::shared_ptr<NSURLCache> old;
    std::lock_guard lock(s.mutex);
    old.swap(s.cache);
    s.cache = std::move(cache);
}

std::size_t NSURLCache::currentMemoryUsage() const {
    std::lock_guard lock(_mutex);
    return _usage;
}

std::size_t NSURLCache::cachedResponseCount() const {
    std::lock_guard lock(_mutex);
    return _entries.size();
}

std::optional<NSCachedURLResponse> NSURLCache::cachedResponseForURL(const std::string& url) const {
    std::lock_guard lock(_mutex);
    auto it = _entries.find(url);
    if (it == _entries.end()) return std::nullopt;
    return it->second;
}

void NSURLCache::storeCachedResponse(const std::string& url, NSCachedURLResponse cached) {
    std::lock_guard lock(_mutex);
    // Example with the default 4 MiB and no disk capacity: one answer may take 4194304 / 20 =
    // 209715 bytes, so a 300 KB body is silently not stored.
    const std::size_t capacity = std::max(_memoryCapacity, _diskCapacity);
    const std::size_t size = cached.data.size() + url.size();
    if (capacity == 0 || size > capacity / 20) return;
    // A newer answer for the same URL replaces the old one, whose size is taken back out of the
    // usage first.
    if (auto it = _entries.find(url); it != _entries.end()) {
        _usage -= it->second.data.size() + url.size();
        _entries.erase(it);
    }
    // Oldest answers make room first.
    while (_usage + size > capacity && !_entries.empty()) {
        auto oldest = std::min_element(_entries.begin(), _entries.end(), [](const auto& a, const auto& b) {
            return a.second.storedAt < b.second.storedAt;
        });
        _usage -= oldest->second.data.size() + oldest->first.size();
        _entries.erase(oldest);
    }
    _usage += size;
    _entries.emplace(url, std::move(cached));
}

void NSURLCache::removeCachedResponseForURL(const std::string& url) {
    std::lock_guard lock(_mutex);
    if (auto it = _entries.find(url); it != _entries.end()) {
        _usage -= it->second.data.size() + url.size();
        _entries.erase(it);
    }
}

void NSURLCache::removeAllCachedResponses() {
    std::lock_guard lock(_mutex);
    _entries.clear();
    _usage = 0;
}

bool NSURLCache::isStorable(const HTTPRequest& request, const HTTPResponse& response) {
    if (request.method != "GET" || response.statusCode < 200 || response.statusCode > 299) return false;
    return cache_lowerCacheControl(response).find("no-store") == std::string::npos;
}

// Both ReturnCacheData policies take any kept answer regardless of age, and policies other than
// these three never use the cache. Under the protocol policy an answer stored at 100 with
// "max-age=60" serves a request at 150 (age 50) but not one at 160.
bool NSURLCache::answersRequest(const NSCachedURLResponse& cached, const HTTPRequest& request, double now) {
    if (request.method != "GET") return false;
    switch (request.cachePolicy) {
        case NSURLRequestCachePolicy::ReturnCacheDataElseLoad:
        case NSURLRequestCachePolicy::ReturnCacheDataDontLoad:
            return true;
        case NSURLRequestCachePolicy::UseProtocolCachePolicy: {
            if (cache_lowerCacheControl(cached.response).find("no-cache") != std::string::npos) return false;
            auto age = cache_maxAge(cached.response);
            return age && now - cached.storedAt < *age;
        }
        default:
            return false;
    }
}
