#pragma once
// The image loader: an image for a URL from the memory cache, else from the
// disk cache, else downloaded over HTTP, decoded off the main thread, and
// kept in both caches. Called on the main thread; every completion runs on
// the main thread (at once for a memory hit, else from the main queue). A
// cancelled operation never calls its completion. Answers past
// detail::kMaxImageBytes and pictures past the decoder's pixel budget fail;
// larger pictures are decoded down to a screen's pixels, or to the size of
// the view they are drawn in when the caller gives it.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Services/ImageLoader/SDImageCache.h"
#include "UIKit/UIImage.h"

class HTTPClient;
class HTTPTask;
struct NSError;

inline constexpr std::string_view SDWebImageErrorDomain = "SDWebImageErrorDomain";

enum SDWebImageOptions : unsigned {
    SDWebImageRetryFailed = 1 << 0,
    SDWebImageCacheMemoryOnly = 1 << 2,
    SDWebImageRefreshCached = 1 << 4,
};

using SDWebImageDownloaderProgressBlock = std::function<void(std::int64_t received, std::int64_t expected)>;
// image (none on failure), error, where it came from, finished, the URL asked for.
using SDWebImageCompletionWithFinishedBlock =
    std::function<void(std::shared_ptr<UIImage> image, std::optional<NSError> error, SDImageCacheType cacheType,
                       bool finished, const std::string& imageURL)>;

class SDWebImageOperation {
public:
    virtual ~SDWebImageOperation() = default;
    virtual void cancel() = 0;
    virtual bool isCancelled() const = 0;
};

class SDWebImageManager : public std::enable_shared_from_this<SDWebImageManager> {
public:
    SDWebImageManager();
    virtual ~SDWebImageManager();

    // Longest side of a decoded picture: the iPad screen's, in pixels.
    static constexpr std::size_t kMaxDecodedSide = 2048;

    // The shorter side a picture drawn in a view whose longer side is
    // `drawnSide` pixels is decoded down to: a quarter more, for a view that
    // grows when the device turns, rounded up to a power of two so that views
    // of about one size share a decode. 0 (a view of no known size, or one
    // near the screen's): only kMaxDecodedSide bounds it.
    static std::size_t decodedSideFor(std::size_t drawnSide);

    static std::shared_ptr<SDWebImageManager> sharedManager();
    // Tests put a fake in place of the shared manager (none: back to a real one).
    static void setSharedManager(std::shared_ptr<SDWebImageManager> manager);

    std::shared_ptr<SDWebImageOperation> downloadImageWithURL(const std::string& url, unsigned options,
                                                              SDWebImageDownloaderProgressBlock progress,
                                                              SDWebImageCompletionWithFinishedBlock completed) {
        return downloadImageWithURL(url, options, 0, std::move(progress), std::move(completed));
    }
    // `drawnSide`: the longer side, in pixels, of the view the image is drawn
    // in (0: not known). The memory cache keeps one image per URL and
    // decodedSideFor(drawnSide).
    virtual std::shared_ptr<SDWebImageOperation> downloadImageWithURL(const std::string& url, unsigned options,
                                                                      std::size_t drawnSide,
                                                                      SDWebImageDownloaderProgressBlock progress,
                                                                      SDWebImageCompletionWithFinishedBlock completed);

    SDImageCache& imageCache() { return _cache; }
    // Seconds a download may take.
    double downloadTimeout() const { return _downloadTimeout; }
    void setDownloadTimeout(double seconds) { _downloadTimeout = seconds; }

private:
    struct Operation;
    void download(const std::shared_ptr<Operation>& op);
    void finish(const std::shared_ptr<Operation>& op, std::shared_ptr<UIImage> image, std::optional<NSError> error,
                SDImageCacheType type);

    SDImageCache _cache;
    std::shared_ptr<HTTPClient> _client;
    double _downloadTimeout = 15;
};
