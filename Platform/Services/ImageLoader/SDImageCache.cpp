/*
 * Keeps decoded images in a memory map ordered by a recency list, and raw bytes in files named by
 * the key's MD5. Each map entry holds an iterator into _uses, so a lookup moves its key to the
 * front and trim drops keys from the back. _cost is the sum of the entry costs and is adjusted on
 * every insert and removal. The disk functions are static and hold no state, so any thread can
 * call them.
 */
#include "Services/ImageLoader/SDImageCache.h"

#include <openssl/evp.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include <fmt/format.h>

#include "Foundation/FileWrite.h"
#include "Foundation/NSFileManager.h"
#include "UIKit/ImageDecoder.h"

namespace {
// Hex of the MD5 digest: 16 bytes become 32 lowercase characters, a fixed-length file name for any
// key.
std::string md5Hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
    std::string out;
    for (unsigned int i = 0; i < length; ++i) out += fmt::format("{:02x}", digest[i]);
    return out;
}

// Estimated at four bytes per pixel: a 100 by 50 point image at scale 2 is 200 by 100 pixels, so
// its cost is 80000.
std::size_t costOf(const UIImage& image) {
    CGSize s = image.size();
    CGFloat scale = image.scale();
    return static_cast<std::size_t>(s.width * scale * s.height * scale * 4);
}
}  // namespace

SDImageCache::SDImageCache() = default;

std::string SDImageCache::diskCachePath() { return NSFileManager::defaultManager().cachesPath() + "/ImageCache"; }

std::string SDImageCache::cachePathForKey(const std::string& key) { return diskCachePath() + "/" + md5Hex(key); }

std::shared_ptr<UIImage> SDImageCache::imageFromMemoryCacheForKey(const std::string& key) {
    auto it = _memory.find(key);
    if (it == _memory.end()) return nullptr;
    // splice moves the node without invalidating it, so the iterator stored in the entry stays
    // valid.
    _uses.splice(_uses.begin(), _uses, it->second.use);
    return it->second.image;
}

void SDImageCache::storeImageInMemory(const std::shared_ptr<UIImage>& image, const std::string& key) {
    if (!image) return;
    // Dropping any old entry first keeps _cost from counting the key twice and keeps a stale node
    // out of _uses.
    removeImageFromMemoryForKey(key);
    _uses.push_front(key);
    std::size_t cost = costOf(*image);
    _memory.emplace(key, Entry{image, cost, _uses.begin()});
    _cost += cost;
    trim();
}

void SDImageCache::removeImageFromMemoryForKey(const std::string& key) {
    auto it = _memory.find(key);
    if (it == _memory.end()) return;
    _cost -= it->second.cost;
    _uses.erase(it->second.use);
    _memory.erase(it);
}

void SDImageCache::clearMemory() {
    _memory.clear();
    _uses.clear();
    _cost = 0;
}

void SDImageCache::setMaxMemoryCost(std::size_t cost) {
    _maxCost = cost;
    trim();
}

void SDImageCache::trim() {
    // The newest image stays even when it alone is over the limit.
    while (_cost > _maxCost && _memory.size() > 1) removeImageFromMemoryForKey(_uses.back());
}

std::optional<std::string> SDImageCache::dataFromDiskAtPath(const std::string& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    // A missing file, or one over the size cap, is rejected before any bytes are read.
    if (ec || size > detail::kMaxImageBytes) return std::nullopt;
    return NSFileManager::defaultManager().contentsAtPath(path);
}

bool SDImageCache::storeDataToDiskAtPath(const std::string& data, const std::string& path) {
    static std::atomic<unsigned long> counter{0};
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    // The thread hash and counter make each write's temporary name unique, so two writers of one
    // key never share a file.
    std::string temporary =
        fmt::format("{}.{}.{}.tmp", path, std::hash<std::thread::id>()(std::this_thread::get_id()), ++counter);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool written = WriteFileAt(fd, data.data(), data.size(), 0) == data.size();
    if (::close(fd) != 0 || !written) {
        std::filesystem::remove(temporary, ec);
        return false;
    }
    // The file appears under its final name only once it is fully written and closed; if the
    // rename fails, the temporary is removed.
    std::filesystem::rename(temporary, path, ec);
    if (!ec) return true;
    std::filesystem::remove(temporary, ec);
    return false;
}

void SDImageCache::removeDataFromDiskForKey(const std::string& key) {
    std::error_code ec;
    std::filesystem::remove(cachePathForKey(key), ec);
}

void SDImageCache::clearDisk() {
    std::error_code ec;
    std::filesystem::remove_all(diskCachePath(), ec);
}
