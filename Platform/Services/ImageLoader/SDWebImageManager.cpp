/*
 * Turns a URL into a decoded image through three tiers: the memory cache, the disk cache and an
 * HTTP download. downloadImageWithURL returns an Operation at once. Each later stage moves between
 * a global queue, for disk access and decoding, and the main queue, for cache and callback work,
 * and checks the operation's cancelled flag before it goes on. Callbacks hold the manager weakly,
 * so work still pending after the manager is released ends without a completion. Every path ends
 * in finish, which calls the completion at most once.
 */
#include "Services/ImageLoader/SDWebImageManager.h"

#include <mutex>

#include "Foundation/Dispatch.h"
#include "Foundation/Singleton.h"
#include "Network/HTTPClient.h"
#include "Network/HTTPTypes.h"
#include "UIKit/ImageDecoder.h"

// cancelled is atomic because blocks on the worker queue read it; cancel also clears both
// callbacks, so a stage already in flight finds nothing to call.
struct SDWebImageManager::Operation : SDWebImageOperation {
    std::string url;
    std::string cachePath;
    unsigned options = 0;
    SDWebImageDownloaderProgressBlock progress;
    SDWebImageCompletionWithFinishedBlock completed;
    std::shared_ptr<HTTPTask> task;  // main thread only
    std::atomic<bool> cancelled{false};

    void cancel() override {
        cancelled = true;
        completed = nullptr;
        progress = nullptr;
        if (task) task->cancel();
        task.reset();
    }
    bool isCancelled() const override { return cancelled; }
};

namespace {
std::mutex gSharedMutex;
std::shared_ptr<SDWebImageManager> gShared;

bool isWebURL(const std::string& url) {
    auto colon = url.find("://");
    if (colon == std::string::npos || url.size() <= colon + 3) return false;
    std::string scheme = url.substr(0, colon);
    for (auto& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return scheme == "http" || scheme == "https";
}

// A restart forgets the shared manager (the reset list empties at each restart).
void registerReset() {
    detail::registerSingletonReset([] {
        // old is declared before the lock, so the previous manager is released only after the
        // mutex is unlocked.
        std::shared_ptr<SDWebImageManager> old;
        std::lock_guard lock(gSharedMutex);
        old.swap(gShared);
    });
}

std::shared_ptr<UIImage> decode(const std::string& bytes) {
    // Empty or oversized data gives no image, and no decoding is tried.
    if (bytes.empty() || bytes.size() > detail::kMaxImageBytes) return nullptr;
    detail::DecodeBudget budget;
    // Limits each decoded side to kMaxDecodedSide.
    budget.maxWidth = budget.maxHeight = SDWebImageManager::kMaxDecodedSide;
    return UIImage::imageWithData(bytes, 1, budget);
}
}  // namespace

SDWebImageManager::SDWebImageManager() : _client(HTTPClient::clientWithBaseURL("")) {}

SDWebImageManager::~SDWebImageManager() = default;

std::shared_ptr<SDWebImageManager> SDWebImageManager::sharedManager() {
    std::lock_guard lock(gSharedMutex);
    if (!gShared) {
        gShared = std::make_shared<SDWebImageManager>();
        // The reset is registered when a manager is created, so a restart clears it;
        // setSharedManager registers it again for any manager it installs.
        registerReset();
    }
    return gShared;
}

void SDWebImageManager::setSharedManager(std::shared_ptr<SDWebImageManager> manager) {
    std::shared_ptr<SDWebImageManager> old;
    std::lock_guard lock(gSharedMutex);
    old.swap(gShared);
    gShared = std::move(manager);
    if (gShared) registerReset();
}

std::shared_ptr<SDWebImageOperation> SDWebImageManager::downloadImageWithURL(
    const std::string& url, unsigned options, SDWebImageDownloaderProgressBlock progress,
    SDWebImageCompletionWithFinishedBlock completed) {
    auto op = std::make_shared<Operation>();
    op->url = url;
    op->options = options;
    op->progress = std::move(progress);
    op->completed = std::move(completed);

    // An unsupported URL still fails asynchronously on the main queue, so the caller already holds
    // the operation when the completion runs.
    if (!isWebURL(url)) {
        std::weak_ptr<SDWebImageManager> weak = weak_from_this();
        dispatch_async(dispatch_get_main_queue(), [weak, op] {
            if (auto self = weak.lock())
                self->finish(op, nullptr, NSError::make(NSURLErrorDomain, NSURLErrorUnsupportedURL),
                             SDImageCacheTypeNone);
        });
        return op;
    }

    if (!(options & SDWebImageRefreshCached)) {
        // A memory hit, in contrast, calls the completion synchronously, before this method
        // returns.
        if (auto image = _cache.imageFromMemoryCacheForKey(url)) {
            finish(op, image, std::nullopt, SDImageCacheTypeMemory);
            return op;
        }
    }

    op->cachePath = SDImageCache::cachePathForKey(url);
    // SDWebImageRefreshCached skips both caches and goes straight to the network.
    if (options & SDWebImageRefreshCached) {
        download(op);
        return op;
    }
    std::weak_ptr<SDWebImageManager> weak = weak_from_this();
    // The path is taken here on the main thread, as the cache requires; a missing or undecodable
    // file falls through to a download.
    dispatch_async(dispatch_get_global_queue(), [weak, op, path = op->cachePath] {
        if (op->cancelled) return;
        std::shared_ptr<UIImage> image;
        if (auto bytes = SDImageCache::dataFromDiskAtPath(path)) image = decode(*bytes);
        dispatch_async(dispatch_get_main_queue(), [weak, op, image] {
            auto self = weak.lock();
            if (!self || op->cancelled) return;
            if (!image) {
                self->download(op);
                return;
            }
            self->_cache.storeImageInMemory(image, op->url);
            self->finish(op, image, std::nullopt, SDImageCacheTypeDisk);
        });
    });
    return op;
}

void SDWebImageManager::download(const std::shared_ptr<Operation>& op) {
    auto request = _client->requestSettings().requestWithMethod("GET", op->url);
    request.timeoutInterval = _downloadTimeout;
    request.maximumBodySize = detail::kMaxImageBytes;
    std::weak_ptr<SDWebImageManager> weak = weak_from_this();
    op->task = _client->dataTaskWithRequest(std::move(request), [weak, op](const HTTPResult& result) {
        auto self = weak.lock();
        if (!self || op->cancelled) return;
        // The finished task is dropped, so a later cancel has nothing left to cancel.
        op->task.reset();
        if (result.error) {
            self->finish(op, nullptr, result.error, SDImageCacheTypeNone);
            return;
        }
        bool memoryOnly = op->options & SDWebImageCacheMemoryOnly;
        dispatch_async(dispatch_get_global_queue(), [weak, op, body = result.body, memoryOnly] {
            if (op->cancelled) return;
            auto image = decode(body);
            // Bytes are written to disk only when they decoded and SDWebImageCacheMemoryOnly is
            // not set, so a bad response never reaches the disk cache.
            if (image && !memoryOnly) SDImageCache::storeDataToDiskAtPath(body, op->cachePath);
            dispatch_async(dispatch_get_main_queue(), [weak, op, image] {
                auto self = weak.lock();
                if (!self || op->cancelled) return;
                if (!image) {
                    self->finish(op, nullptr,
                                 NSError::make(std::string(SDWebImageErrorDomain), 0,
                                               {{NSLocalizedDescriptionKey, "Downloaded image has 0 pixels"}}),
                                 SDImageCacheTypeNone);
                    return;
                }
                self->_cache.storeImageInMemory(image, op->url);
                // A fresh download reports SDImageCacheTypeNone, the same as a failure.
                self->finish(op, image, std::nullopt, SDImageCacheTypeNone);
            });
        });
    });
}

void SDWebImageManager::finish(const std::shared_ptr<Operation>& op, std::shared_ptr<UIImage> image,
                               std::optional<NSError> error, SDImageCacheType type) {
    if (op->cancelled) return;
    // The completion is moved out and then cleared outright, since a moved-from std::function is
    // not guaranteed empty; a second finish on the same operation then does nothing.
    auto completed = std::move(op->completed);
    op->completed = nullptr;
    op->progress = nullptr;
    if (completed) completed(std::move(image), std::move(error), type, true, op->url);
}
