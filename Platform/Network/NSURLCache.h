#pragma once
// The response cache that every HTTP transfer shares. Successful GET answers
// are kept in memory while the capacity allows (one answer takes at most a
// twentieth of it; "Cache-Control: no-store" is never kept). A request with
// the protocol's policy is answered from it while "max-age" says the answer
// is fresh; ReturnCacheDataElseLoad takes any kept answer. A cache of zero
// capacity keeps nothing. Safe to use from any thread.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "Network/HTTPTypes.h"

struct NSCachedURLResponse {
    HTTPResponse response;
    std::string data;
    // When it was stored, on the platform clock.
    double storedAt = 0;
};

class NSURLCache {
public:
    NSURLCache() = default;
    NSURLCache(std::size_t memoryCapacity, std::size_t diskCapacity, std::optional<std::string> diskPath)
        : _memoryCapacity(memoryCapacity), _diskCapacity(diskCapacity), _diskPath(std::move(diskPath)) {}

    // A default of 4 MB in memory until replaced.
    static std::shared_ptr<NSURLCache> sharedURLCache();
    static void setSharedURLCache(std::shared_ptr<NSURLCache> cache);

    std::size_t memoryCapacity() const { return _memoryCapacity; }
    std::size_t diskCapacity() const { return _diskCapacity; }
    const std::optional<std::string>& diskPath() const { return _diskPath; }
    std::size_t currentMemoryUsage() const;

    std::optional<NSCachedURLResponse> cachedResponseForURL(const std::string& url) const;
    void storeCachedResponse(const std::string& url, NSCachedURLResponse cached);
    void removeCachedResponseForURL(const std::string& url);
    void removeAllCachedResponses();
    std::size_t cachedResponseCount() const;

    // Whether an answer may be kept at all (GET, 2xx, not "no-store").
    static bool isStorable(const HTTPRequest& request, const HTTPResponse& response);
    // Whether a kept answer serves the request without asking the server.
    static bool answersRequest(const NSCachedURLResponse& cached, const HTTPRequest& request, double now);

private:
    std::size_t _memoryCapacity = 4u * 1024u * 1024u;
    std::size_t _diskCapacity = 0;
    std::optional<std::string> _diskPath;
    mutable std::mutex _mutex;
    std::unordered_map<std::string, NSCachedURLResponse> _entries;
    std::size_t _usage = 0;
};
