#pragma once
// The image loader's cache: decoded images in memory (least recently used go
// first past the cost limit) and the downloaded bytes on disk, one file per
// URL under Library/Caches/ImageCache. Memory is touched on the main thread
// only; disk files are written whole through a temporary file.
#include <cstddef>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "UIKit/UIImage.h"

enum SDImageCacheType : int { SDImageCacheTypeNone = 0, SDImageCacheTypeDisk = 1, SDImageCacheTypeMemory = 2 };

class SDImageCache {
public:
    // Approximate bytes of decoded pixels kept in memory.
    static constexpr std::size_t kDefaultMaxMemoryCost = 64u * 1024u * 1024u;

    SDImageCache();

    // Library/Caches/ImageCache of the current sandbox.
    static std::string diskCachePath();
    // The file that holds the bytes for the key.
    static std::string cachePathForKey(const std::string& key);

    std::shared_ptr<UIImage> imageFromMemoryCacheForKey(const std::string& key);
    void storeImageInMemory(const std::shared_ptr<UIImage>& image, const std::string& key);
    void removeImageFromMemoryForKey(const std::string& key);
    void clearMemory();
    std::size_t memoryCost() const { return _cost; }
    std::size_t maxMemoryCost() const { return _maxCost; }
    void setMaxMemoryCost(std::size_t cost);

    // Blocking disk access, for worker threads (the path from cachePathForKey,
    // taken on the main thread).
    static std::optional<std::string> dataFromDiskAtPath(const std::string& path);
    static bool storeDataToDiskAtPath(const std::string& data, const std::string& path);
    static void removeDataFromDiskForKey(const std::string& key);
    static void clearDisk();

private:
    struct Entry {
        std::shared_ptr<UIImage> image;
        std::size_t cost;
        std::list<std::string>::iterator use;
    };
    void trim();

    std::unordered_map<std::string, Entry> _memory;
    std::list<std::string> _uses;  // most recent first
    std::size_t _cost = 0;
    std::size_t _maxCost = kDefaultMaxMemoryCost;
};
